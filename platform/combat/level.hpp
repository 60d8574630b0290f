// Putting a level together: the level start-up (interface, time scale), the player spawn
// point, the debug shortcuts, and the one call that builds a whole level scene.
#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/math.hpp"
#include "engine/ui/graphic.hpp"
#include "platform/combat/art.hpp"

namespace combat {

// Instantiates the resource "UI" (as "UI(Clone)") and sets the time scale from the
// settings asset, when the level is created. While the level lives, a panel that holds the
// game's input (a dialog, an advert) holds the fight's game time too: a player who cannot act
// is not fought meanwhile.
class LevelInit final : public engine::Behaviour {
    ENGINE_COMPONENT("LevelInit")
protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

// Creates the hero template at index "CarIndex" of SuperHero where it stands, when the
// level is created (with the autopilot on it when that is switched on).
class PlayerSpawnPoint final : public engine::Behaviour {
    ENGINE_COMPONENT("PlayerSpawnPoint")
public:
    std::vector<std::string> SuperHero;

protected:
    void Awake() override;
};

// Development shortcuts (CombatDebug.Win / CombatDebug.Lose), offered only in development builds.
class CombatDebug final : public engine::Behaviour {
    ENGINE_COMPONENT("CombatDebug")
protected:
    void Awake() override;
};

// Blinks a button's graphic for a moment (a pressed "restart" that is about to act).
class ButtonFlicker final : public engine::Behaviour {
    ENGINE_COMPONENT("ButtonFlicker")
public:
    engine::Ref<engine::Graphic> target;  // the object's own graphic when none
    float interval = 0.08f;
    float duration = 1.0f;
    void StartFlicker();
    bool flickering() const { return left_ > 0; }

protected:
    void Update() override;

private:
    float left_ = 0;
    float phase_ = 0;
    float alpha_ = 1;
};

struct HeroStats {
    art::FighterLook look;
    float health = 100;
    float moveSpeed = 4.0f;
    float punchDamage = 12;
    float kickDamage = 20;
};

// Registers a player hero as the resource template `templateName` (sprites included).
void RegisterHeroTemplate(const std::string& templateName, const HeroStats& stats);

struct LevelSetup {
    int levelNumber = 1;
    std::vector<std::string> heroTemplates;  // the spawn point's SuperHero list
    engine::Vector2 spawnPosition{-6, 2};    // on the floor (x, depth)
};

// Builds the objects of a level scene: event system, start-up, input, the arena, the
// spawn point, the enemy waves and the debug shortcuts. Call inside a scene builder.
void BuildCombatLevel(const LevelSetup& setup);

// Registers the template's resources ("UI", the enemies, the settings asset type). Once.
void RegisterCombatContent();

}  // namespace combat
