// The loading screen ("Loading"): after a short pause it loads the chosen level in the
// background, shows the percentage and the bar, and lets the level in once it is ready.
#pragma once

#include <memory>
#include <string>

#include "engine/core/behaviour.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/material.hpp"
#include "engine/ui/text.hpp"

class LoadGameScript final : public engine::Behaviour {
    ENGINE_COMPONENT("LoadGameScript")
public:
    std::shared_ptr<engine::AsyncOperation> async;
    bool ChangeScene = false;
    float timerVal = 0;
    float targeTimer = 1;
    engine::Ref<engine::Text> loadingText;
    std::shared_ptr<engine::Material> ProgressBar;
    // The scene to load; kept for the rest of the run.
    static std::string& levelName();

    // Starts the held-back load of `levelName` (nothing when it is empty).
    void LoadNextScene();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    engine::Routine WaitForLoad();
};
