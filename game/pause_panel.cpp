#include "game/pause_panel.hpp"

#include "engine/core/gamepad.hpp"
#include "engine/core/host_window.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/game_input.hpp"
#include "game/front_end_data.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "game/screen_refs.hpp"
#include "game/sound_cues.hpp"
#include "platform/combat/enemy_wave_system.hpp"

namespace {
// Finds the interface by its exact object name, so renaming that object needs a change here.
// Nothing happens when there is none.
void DestroyInterface() {
    if (auto* ui = engine::GameObject::Find("UI(Clone)")) engine::GameObject::Destroy(ui);
}
}  // namespace

void PausePanel::Awake() {
    engine::Inspector::Register(*this)
        .Operation("PausePanelObjectSetActiveTrue", "Pauses the fight and shows the pause panel",
                   [this] { PausePanelObjectSetActiveTrue(); })
        .Operation("PausePanelObjectSetActiveFalse", "Hides the pause panel and resumes the fight",
                   [this] { PausePanelObjectSetActiveFalse(); })
        .Operation("BtnHome", "Leaves the fight for the main menu", [this] { BtnHome(); })
        .Operation("BtnRestart", "Restarts the level", [this] { BtnRestart(); })
        .Operation("BtnMoreGames", "Opens the game's own store page", [this] { BtnMoreGames(); })
        .Field("PausePanelObject", "The pause panel", InspectedState(&PausePanelObject));
}

void PausePanel::Start() {
    if (PausePanelObject) PausePanelObject->SetActive(false);
}

void PausePanel::OnEnable() {
    // Once the fight is decided its result menu takes over; pausing it would only stall it.
    fightToken_ = combat::EnemyWaveSystem::onFightEnded().Subscribe([this](bool) {
        if (PauseButton) PauseButton->SetActive(false);
    });
    focusToken_ = engine::HostWindow::focusChanged().Subscribe([this](bool focused) {
        if (!focused) PauseIfRunning();
    });
    // A player whose controller went (unplugged, out of battery) cannot fight on.
    controllerToken_ = engine::Gamepad::disconnected().Subscribe([this] { PauseIfRunning(); });
}

void PausePanel::Update() {
    if (!engine::GameInput::GetButtonDown(engine::GamepadButton::Start)) return;
    if (PausePanelObject && PausePanelObject->activeSelf())
        PausePanelObjectSetActiveFalse();
    else
        PauseIfRunning();
}

void PausePanel::OnDisable() {
    if (fightToken_) combat::EnemyWaveSystem::onFightEnded().Unsubscribe(fightToken_);
    fightToken_ = 0;
    if (focusToken_) engine::HostWindow::focusChanged().Unsubscribe(focusToken_);
    focusToken_ = 0;
    if (controllerToken_) engine::Gamepad::disconnected().Unsubscribe(controllerToken_);
    controllerToken_ = 0;
}

// Asks for the state in the hierarchy, so a button under a hidden parent counts as not running.
// Without a button this does nothing.
void PausePanel::PauseIfRunning() {
    // The pause button shows exactly while the fight runs unpaused.
    if (PauseButton && PauseButton->activeInHierarchy()) PausePanelObjectSetActiveTrue();
}

void PausePanel::PausePanelObjectSetActiveTrue() {
    if (PausePanelObject) PausePanelObject->SetActive(true);
    if (PauseButton) PauseButton->SetActive(false);
    engine::Time::SetTimeScale(0);
}

void PausePanel::PausePanelObjectSetActiveFalse() {
    if (PausePanelObject) PausePanelObject->SetActive(false);
    const auto* waves = combat::EnemyWaveSystem::Instance();
    // The fight may have been decided by the time the panel closes, and then the button must stay
    // hidden. A level without a wave system gets its button back.
    if (PauseButton) PauseButton->SetActive(!waves || !waves->FightOver());
    engine::Time::SetTimeScale(1);
}

void PausePanel::BtnHome() {
    PlaySoundCue(Cues::ButtonClick);
    engine::Debug::LogDebug("MainMenu");
    DestroyInterface();
    // Puts back the running scale that the pause had set to 0, before the fight's scene is left.
    engine::Time::SetTimeScale(1);
    engine::SceneManager::LoadScene(Scenes::MainMenu);
}

void PausePanel::BtnRestart() {
    PlaySoundCue(Cues::ButtonClick);
    engine::Debug::LogDebug("Restart");
    const std::string scene = Scenes::Level(Progress::CurrentLevel());
    // A damaged "CurrentLevel" must not tear the interface down and then go nowhere.
    if (!engine::SceneManager::HasScene(scene)) {
        engine::Debug::LogError("PausePanel: cannot restart, there is no scene " + scene);
        return;
    }
    DestroyInterface();
    engine::SceneManager::LoadScene(scene);
    engine::Debug::LogDebug("Level " + scene);
}

void PausePanel::BtnMoreGames() {
    PlaySoundCue(Cues::ButtonClick);
    OpenAddress(gameStorePage, "the game's store page");
    engine::Debug::LogDebug("CallMoreGames");
}
