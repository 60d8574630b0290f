#include "game/settings_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/analytics/analytics.hpp"
#include "engine/core/application.hpp"
#include "engine/core/gamepad.hpp"
#include "engine/core/host_window.hpp"
#include "engine/core/inspector.hpp"
#include "engine/ui/ui_builder.hpp"
#include "game/device_controls.hpp"
#include "game/progress_keys.hpp"
#include "game/sound_cues.hpp"
#include "game/ui_style.hpp"

namespace ui = engine::ui;

namespace {

// Rounds to whole tenths before dividing, so repeated clicks gather no float error and an odd
// value snaps to the grid: 0.84 with +1 becomes 9.4, then 9, then 0.9. The clamp comes last, so -1
// from 0 stays at 0.
float Stepped(float volume, int tenths) {
    return std::clamp(std::round(volume * 10.0f + static_cast<float>(tenths)) / 10.0f, 0.0f, 1.0f);
}

std::string ControllerName() {
    const std::string& name = engine::Gamepad::connectedName();
    return name.empty() ? "(none)" : name;
}

// Rounds instead of truncating, because a float such as 0.7 lies slightly below its decimal value
// and could otherwise lose a percent.
std::string Percent(float volume) { return std::to_string(static_cast<int>(std::lround(volume * 100))) + " %"; }

}  // namespace

void SettingsPanel::Awake() {
    engine::Inspector::Register(*this)
        .OperationInt("ChangeMusicVolume", "Changes the music volume by N tenths (clamped to 0-100 %)",
                      [this](int tenths) { ChangeMusicVolume(tenths); })
        .OperationInt("ChangeSoundVolume", "Changes the sound volume by N tenths (clamped to 0-100 %)",
                      [this](int tenths) { ChangeSoundVolume(tenths); })
        .Operation("ToggleUsageData", "Turns sharing usage data on or off from the next start",
                   [this] { ToggleUsageData(); })
        .Operation("ToggleFullScreen", "Switches the window between full screen and windowed",
                   [this] { ToggleFullScreen(); })
        .Operation("Quit", "Quits the game (the quit path saves)", [this] { Quit(); })
        .Field("MusicVolume", "The stored music volume, like 80 %", [] { return Percent(StoredMusicVolume()); })
        .Field("SoundVolume", "The stored sound volume, like 80 %", [] { return Percent(StoredSoundVolume()); })
        .Field("ShareUsageData", "The stored choice to share usage data: on or off",
               [] { return std::string(engine::Analytics::EnabledSetting() ? "on" : "off"); })
        .Field("FullScreen", "Whether the window is full screen",
               [] { return std::string(engine::HostWindow::FullScreen() ? "true" : "false"); })
        .Field("Controller", "The newest connected game controller's name, or (none)", [] { return ControllerName(); });
}

// Brings the labels up to date each time the panel appears. Refresh tests each label, so it may
// also run before the labels are assigned.
void SettingsPanel::OnEnable() { Refresh(); }

void SettingsPanel::Update() {
    // Controllers come and go while the panel is open.
    if (!controllerLabel || engine::Gamepad::connectedName() == controllerShown_) return;
    controllerShown_ = engine::Gamepad::connectedName();
    controllerLabel->text = "CONTROLLER: " + ControllerName();
}

void SettingsPanel::Refresh() {
    if (musicLabel) musicLabel->text = Percent(StoredMusicVolume());
    if (soundLabel) soundLabel->text = Percent(StoredSoundVolume());
    if (usageDataLabel) usageDataLabel->text = engine::Analytics::EnabledSetting() ? "ON" : "OFF";
    if (fullScreenLabel) fullScreenLabel->text = engine::HostWindow::FullScreen() ? "WINDOW" : "FULL SCREEN";
}

// Here the click comes before the change, since it is a sound cue and the music volume is not what
// it demonstrates.
void SettingsPanel::ChangeMusicVolume(int tenths) {
    PlaySoundCue(Cues::ButtonClick);
    StoreMusicVolume(Stepped(StoredMusicVolume(), tenths));
    Refresh();
}

void SettingsPanel::ChangeSoundVolume(int tenths) {
    StoreSoundVolume(Stepped(StoredSoundVolume(), tenths));
    // After the change, so the click is heard at the new volume.
    PlaySoundCue(Cues::ButtonClick);
    Refresh();
}

void SettingsPanel::ToggleUsageData() {
    PlaySoundCue(Cues::ButtonClick);
    engine::Analytics::SetEnabledSetting(!engine::Analytics::EnabledSetting());
    Refresh();
}

void SettingsPanel::ToggleFullScreen() {
    PlaySoundCue(Cues::ButtonClick);
    engine::HostWindow::SetFullScreen(!engine::HostWindow::FullScreen());
    Refresh();
}

void SettingsPanel::Quit() {
    PlaySoundCue(Cues::ButtonClick);
    engine::Application::Quit();
}

float BuildSettingsControls(engine::GameObject* dialog, float top) {
    auto* panel = dialog->AddComponent<SettingsPanel>();
    panel->controllerLabel = ui::MakeLabel(dialog, "Controller", ui::kBottom, {0, 16}, {700, 24},
                                           "CONTROLLER: " + ControllerName(), 18, Style::kMuted);
    auto volumeRow = [&](const char* name, const char* caption, float y, void (SettingsPanel::*change)(int)) {
        ui::MakeLabel(dialog, std::string(name) + "Caption", ui::kCenter, {-170, y}, {220, 60}, caption, 32,
                      Style::kText, engine::TextAnchor::MiddleLeft)
            ->fontStyle = engine::FontStyle::Bold;
        Style::MakeButton(
            dialog, std::string(name) + "Down", ui::kCenter, {40, y}, {76, 64}, "-", Style::kSlate,
            [panel, change] { (panel->*change)(-1); }, 40);
        auto* value =
            ui::MakeLabel(dialog, std::string(name) + "Value", ui::kCenter, {140, y}, {120, 60}, "", 30, Style::kGold);
        Style::MakeButton(
            dialog, std::string(name) + "Up", ui::kCenter, {240, y}, {76, 64}, "+", Style::kSlate,
            [panel, change] { (panel->*change)(1); }, 40);
        return value;
    };
    panel->musicLabel = volumeRow("Music", "MUSIC", top, &SettingsPanel::ChangeMusicVolume);
    panel->soundLabel = volumeRow("Sound", "SOUND", top - 70, &SettingsPanel::ChangeSoundVolume);
    ui::MakeLabel(dialog, "UsageDataCaption", ui::kCenter, {-120, top - 140}, {340, 60}, "Share usage data", 28,
                  Style::kText, engine::TextAnchor::MiddleLeft)
        ->fontStyle = engine::FontStyle::Bold;
    auto* usageData = Style::MakeButton(
        dialog, "UsageDataButton", ui::kCenter, {190, top - 140}, {150, 64}, "ON", Style::kSlate,
        [panel] { panel->ToggleUsageData(); }, 30);
    panel->usageDataLabel = usageData->gameObject()->FindInChildren("Text")->GetComponent<engine::Text>();
    if (ControlsOfDevice() != DeviceControls::Keyboard) return 210;
    auto* fullScreen = Style::MakeButton(
        dialog, "FullScreenButton", ui::kCenter, {-145, top - 225}, {260, 76}, "FULL SCREEN", Style::kBlue,
        [panel] { panel->ToggleFullScreen(); }, 28);
    panel->fullScreenLabel = fullScreen->gameObject()->FindInChildren("Text")->GetComponent<engine::Text>();
    Style::MakeButton(
        dialog, "QuitButton", ui::kCenter, {145, top - 225}, {260, 76}, "QUIT", Style::kRed, [panel] { panel->Quit(); },
        30);
    return 310;
}
