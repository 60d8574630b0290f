// The level complete screen, on the level's "LevelComplete" menu: pays a coin reward,
// unlocks the next level when this one was the newest, and leads back to the hero selection.
#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/ui/text.hpp"

namespace combat {
class UIManager;
}

class LevelCompleteHandler final : public engine::Behaviour {
    ENGINE_COMPONENT("LevelCompleteHandler")
public:
    std::vector<engine::Ref<engine::GameObject>> Characters;  // one hero picture per hero
    engine::Ref<combat::UIManager> _UIManager;
    engine::Ref<engine::Text> TotalCoins;
    engine::Ref<engine::Text> Rewards;
    std::vector<int> RewardVal;  // at least three

    // Waits 0.05 seconds, runs OnClickComplete(name), then plays the click sound.
    void OnClick(const std::string& name);
    void OnClickComplete(const std::string& name);

protected:
    void Awake() override;
    void Start() override;

private:
    engine::Routine ClickAfterPause(std::string name);
};
