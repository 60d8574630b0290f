#include "game/game_over_scrn.hpp"

#include <algorithm>

#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "game/screen_refs.hpp"
#include "platform/combat/global_audio_player.hpp"
#include "platform/combat/level.hpp"
#include "sdk/analytics/analytics_core.hpp"

// Expects keys in ascending order and clamps outside them; no keys gives white. With keys at 0,
// 0.5 and 1, t = 0.25 lies in the first span and blends its two colours half and half. Where two
// keys share a position, the first applies exactly there and the second just after it.
engine::Color ColorGradient::Evaluate(float t) const {
    if (keys.empty()) return {1, 1, 1, 1};
    if (t <= keys.front().first) return keys.front().second;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const auto& [end, to] = keys[i];
        if (t > end) continue;
        const auto& [start, from] = keys[i - 1];
        const float span = end - start;
        return engine::Color::Lerp(from, to, span > 0 ? (t - start) / span : 1.0f);
    }
    return keys.back().second;
}

void GameOverScrn::Awake() {
    engine::Inspector::Register(*this)
        .OperationInt("InputEvent", "Feeds combat input N: 1 (punch) or 2 (kick) restarts the level",
                      [this](int action) { InputEvent(static_cast<combat::INPUTACTION>(action)); })
        .Operation("RestartLevel", "Restarts the level a second later (once while one is pending)",
                   [this] { RestartLevel(); })
        .Operation("BtnRestart", "Restarts the level (as RestartLevel)", [this] { BtnRestart(); })
        .Operation("RestartScene", "Reloads the level at once", [this] { RestartScene(); })
        .Operation("Home", "Goes back to the main menu", [this] { Home(); })
        .Field("restartInProgress", "Whether a restart is pending", &restartInProgress)
        .Field("text", "The blinking label", InspectedText(&text));
}

void GameOverScrn::OnEnable() {
    inputToken_ = combat::InputManager::onCombatInputEvent().Subscribe(
        [this](combat::INPUTACTION action) { InputEvent(action); });
    const int level = Progress::CurrentLevel();
    Tarvo::Core::Modules::Analytics_Core::LevelFailed({"OnLevelFail", std::to_string(level)});
    engine::Debug::LogDebug("Level failed called");
}

void GameOverScrn::OnDisable() {
    if (inputToken_) combat::InputManager::onCombatInputEvent().Unsubscribe(inputToken_);
    // Zero stands for no subscription, so a repeated disable does nothing.
    inputToken_ = 0;
}

void GameOverScrn::InputEvent(combat::INPUTACTION action) {
    if (action == combat::INPUTACTION::PUNCH || action == combat::INPUTACTION::KICK) RestartLevel();
}

void GameOverScrn::RestartLevel() {
    if (restartInProgress) return;
    // Set before the delay starts, so further punches or kicks in that second are ignored.
    restartInProgress = true;
    combat::GlobalAudioPlayer::PlaySFX(Cues::ButtonStart);
    // The flicker is optional; without one the restart goes ahead all the same.
    if (auto* flicker = gameObject()->GetComponentInChildren<combat::ButtonFlicker>()) flicker->StartFlicker();
    Invoke([this] { RestartScene(); }, 1.0f);
}

void GameOverScrn::BtnRestart() { RestartLevel(); }

void GameOverScrn::RestartScene() {
    restartInProgress = false;
    engine::SceneManager::LoadScene(engine::SceneManager::ActiveSceneName());
}

void GameOverScrn::Home() {
    engine::SceneManager::LoadScene(Scenes::MainMenu);
    if (auto* ui = engine::GameObject::Find("UI(Clone)")) engine::GameObject::Destroy(ui);
}

void GameOverScrn::Update() {
    if (!text || !text->gameObject()->activeInHierarchy()) return;
    // Runs up to 1 and back, so the blink has no jump. At speed 2, t is 0.5 after 0.25 s, 1 after
    // 0.5 s and 0.5 again after 0.75 s.
    const float t = engine::math::PingPong(engine::Time::time() * speed, 1.0f);
    text->color = ColorTransition.Evaluate(t);
}
