// Health of fighters and the HUD pieces that show it: the health bar with the player's
// name and the portrait handed over by the hero selection.
#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/event.hpp"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace combat {

class HealthSystem final : public engine::Behaviour {
    ENGINE_COMPONENT("HealthSystem")
public:
    float maxHealth = 100;
    float currentHealth = 100;
    bool invulnerable = false;

    // Raised for every fighter whose health changes (and once when it starts): the object
    // and the fraction of health left, 0 to 1.
    static engine::Event<engine::GameObject*, float>& onHealthChange();
    // Raised once, when health first reaches 0.
    engine::Event<> onDeath;

    void SubtractHealth(float damage);
    // Sets health to a value in [0, maxHealth]; reaching 0 is a death.
    void SetHealth(float value);
    // Alive again at full health, as freshly made (a pooled enemy brought back on stage).
    void Revive();
    // Raises onHealthChange with the health as it stands, as a new fighter does when it starts.
    void Announce();
    bool IsDead() const { return dead_; }
    float Fraction() const { return maxHealth > 0 ? currentHealth / maxHealth : 0.0f; }

protected:
    void Start() override;

private:
    bool dead_ = false;
};

// A HUD health bar. The player's bar follows the object tagged "Player" and names the
// chosen hero ("CarIndex" into PlayerNames).
class HealthBar final : public engine::Behaviour {
    ENGINE_COMPONENT("HealthBar")
public:
    bool isPlayerHealthBar = true;
    std::vector<std::string> PlayerNames;
    engine::Ref<engine::Image> fill;
    engine::Ref<engine::Text> nameLabel;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void HealthChanged(engine::GameObject* object, float fraction);
    engine::SubscriptionToken token_ = 0;
};

// Shows the portrait kept in GlobalPlayerData on its image.
class HUDPortrait final : public engine::Behaviour {
    ENGINE_COMPONENT("HUDPortrait")
public:
    engine::Ref<engine::Image> image;

protected:
    void Start() override;
};

}  // namespace combat
