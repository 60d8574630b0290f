// Small presentation components of the menu screens: the pulsing button, the scrolling
// backdrop and the game-service hooks (leaderboards and achievements are not offered).
#pragma once

#include "engine/core/behaviour.hpp"

// Grows `LevelBtn` from 1.0 in steps of 0.1 up to about 1.8 and snaps it back, every 0.1 s.
class ButtonScale final : public engine::Behaviour {
    ENGINE_COMPONENT("ButtonScale")
public:
    engine::Ref<engine::GameObject> LevelBtn;
    bool isOnces = true;
    float i = 1.0f;

    void CallScale();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
};

// Scrolls the main texture of the object's material sideways at `speed` per second.
class Scroll final : public engine::Behaviour {
    ENGINE_COMPONENT("Scroll")
public:
    float speed = 0.5f;

protected:
    void Awake() override;
    void Update() override;
};

class GameServiceMainMenu final : public engine::Behaviour {
    ENGINE_COMPONENT("GameServiceMainMenu")
public:
    void ShowLeaderBoard() {}
    void ShowAchievements() {}
    void UnlockAchievemnt() {}

protected:
    void Awake() override;
};
