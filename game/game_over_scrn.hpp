// The game-over screen, on the level's "GameOver" menu: reports the failed level, restarts
// on a punch or kick (once per pending restart) or goes home, and blinks its label.
#pragma once

#include <utility>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/event.hpp"
#include "engine/ui/text.hpp"
#include "platform/combat/input_manager.hpp"

// Colour keys over [0, 1], blended linearly between neighbours.
struct ColorGradient {
    std::vector<std::pair<float, engine::Color>> keys;  // sorted by position
    engine::Color Evaluate(float t) const;
};

class GameOverScrn final : public engine::Behaviour {
    ENGINE_COMPONENT("GameOverScrn")
public:
    engine::Ref<engine::Text> text;
    ColorGradient ColorTransition;
    float speed = 3.5f;
    bool restartInProgress = false;

    void InputEvent(combat::INPUTACTION action);
    void RestartLevel();
    void BtnRestart();
    void RestartScene();
    void Home();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    engine::SubscriptionToken inputToken_ = 0;
};
