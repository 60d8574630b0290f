// The level selection ("LevelSelection"): 25 levels on pages, locks above the newest
// unlocked level, paging, and the level buttons that lead to the loading screen.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/sprite.hpp"

class levelSelection final : public engine::Behaviour {
    ENGINE_COMPONENT("levelSelection")
public:
    std::vector<engine::Ref<engine::GameObject>> LevelPart;  // six pages; entry 5 is never shown
    engine::Ref<engine::GameObject> BtnNext;
    engine::Ref<engine::GameObject> BtnPrev;
    int TotalUnlockLevels = 0;
    std::vector<engine::Ref<engine::Image>> Levels;  // lock overlay of level k + 1 at entry k
    // Button of level k + 1 at entry k; pressable only while its lock is off.
    std::vector<engine::Ref<engine::Selectable>> LevelButtons;
    int prevNextCount = 0;

    static levelSelection* Instance();

    // Level button of level `i` (1 to 25): interstitial, "Loading", "CurrentLevel" = i.
    void LoadScene(int i);
    void CallNextPart();
    void CallPrevPart();
    void CheckUnlockLevels();
    void LevelPartOnOff();
    void ValOnOff();
    void LevelSelection();
    void MainMenu();
    void Example();
    void WatchVideo();

    // The page switched on, or -1.
    int PageShown() const;

protected:
    void Awake() override;
    void Start() override;

private:
    void ShowPage(int page, bool next, bool prev);
};

// Shows the sprite of the newest unlocked level ("TotalUnlockLevels" - 1) on its image.
class ChangeSprite final : public engine::Behaviour {
    ENGINE_COMPONENT("ChangeSprite")
public:
    std::vector<std::shared_ptr<const engine::Sprite>> mySprite;

protected:
    void Start() override;
};

// Pulses the newest unlocked level's button: plays the tweens "Level" + "TotalUnlockLevels".
class TweenScaleEffect final : public engine::Behaviour {
    ENGINE_COMPONENT("TweenScaleEffect")
protected:
    void Start() override;
};

// The page dots under the level grid.
class PageDots final : public engine::Behaviour {
    ENGINE_COMPONENT("PageDots")
public:
    std::vector<engine::Ref<engine::Image>> dots;

protected:
    void LateUpdate() override;
};
