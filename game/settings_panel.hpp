// The settings panel's own controls: music and sound volume in tenths (kept in the
// store's "SetMusicVolume" and "SetSoundVolume"), whether the player shares usage data
// with the engine's analytics service (from the next start), and on keyboard devices full
// screen and a Quit button that takes the application's quit path; and the controller
// that is plugged in.
#pragma once

#include <string>

#include "engine/core/behaviour.hpp"
#include "engine/ui/text.hpp"

class SettingsPanel final : public engine::Behaviour {
    ENGINE_COMPONENT("SettingsPanel")
public:
    engine::Ref<engine::Text> musicLabel;
    engine::Ref<engine::Text> soundLabel;
    engine::Ref<engine::Text> fullScreenLabel;
    engine::Ref<engine::Text> usageDataLabel;
    engine::Ref<engine::Text> controllerLabel;

    void ChangeMusicVolume(int tenths);
    void ChangeSoundVolume(int tenths);
    void ToggleUsageData();
    void ToggleFullScreen();
    void Quit();

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    void Refresh();

    std::string controllerShown_;
};

// Adds the controls to `dialog` from `top` (canvas units below the dialog's centre)
// downwards; returns the height they take.
float BuildSettingsControls(engine::GameObject* dialog, float top);
