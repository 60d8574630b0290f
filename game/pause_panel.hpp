// The pause panel of a level: pause and resume through the time scale, and the ways out
// (home, restart, more games).
#pragma once

#include <string>

#include "engine/core/behaviour.hpp"
#include "engine/core/event.hpp"

class PausePanel final : public engine::Behaviour {
    ENGINE_COMPONENT("PausePanel")
public:
    engine::Ref<engine::GameObject> PausePanelObject;
    engine::Ref<engine::GameObject> PauseButton;  // hidden while the panel is up
    std::string gameStorePage;

    void PausePanelObjectSetActiveTrue();
    // Pauses as the pause button would, while the fight runs and is not paused already
    // (Escape, a controller's Start, the window losing focus, a controller going away).
    void PauseIfRunning();
    void PausePanelObjectSetActiveFalse();
    void BtnHome();
    void BtnRestart();
    void BtnMoreGames();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::SubscriptionToken fightToken_ = 0;
    engine::SubscriptionToken focusToken_ = 0;
    engine::SubscriptionToken controllerToken_ = 0;
};
