#include "game/load_game_script.hpp"

#include <cmath>

#include "engine/core/app_state.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "game/screen_refs.hpp"
#include "game/sound_cues.hpp"
#include "sdk/analytics/analytics_core.hpp"

namespace {
struct LoadingState {
    std::string levelName;
};

// Must not exceed the progress a load can reach while its activation is held back, or Update would
// never release the scene.
constexpr float kActivationProgress = 0.85f;

// Percent of a progress value. The engine's progress steps (0.03, 0.27, ...) are not exact
// in binary floating point, so plain truncation would show 26 % for 0.27.
int Percent(float progress) { return static_cast<int>(std::floor(static_cast<double>(progress) * 100.0 + 1e-3)); }
}  // namespace

std::string& LoadGameScript::levelName() { return engine::AppState<LoadingState>().levelName; }

void LoadGameScript::Awake() {
    engine::Inspector::Register(*this)
        .Operation("LoadNextScene", "Starts loading the chosen level now", [this] { LoadNextScene(); })
        .Field("loadingText", "The percentage label", InspectedText(&loadingText))
        .Field("ChangeScene", "Whether the level is let in once it is loaded", &ChangeScene)
        .Field("levelName", "The scene being loaded", &levelName())
        .Field("Progress", "The loading bar, 0 to 1",
               [this] { return ProgressBar ? std::to_string(ProgressBar->GetFloat("_Progress")) : "(none)"; });
}

void LoadGameScript::Start() {
    PlaySoundCue(Cues::Horn);
    StopMusicCue(Cues::Music1);
    ChangeScene = false;
    timerVal = 0;
    if (loadingText) loadingText->text = "Loading 0 %";
    Invoke([this] { LoadNextScene(); }, 2.0f);
    if (ProgressBar) ProgressBar->SetInt("_Progress", 0);
    Progress::SetFromLoadingPage(false);
    const int level = Progress::CurrentLevel();
    levelName() = Scenes::Level(level);
    Tarvo::Core::Modules::Analytics_Core::LevelFailed({"OnLevelFail", std::to_string(level)});
}

void LoadGameScript::LoadNextScene() {
    // Makes repeated calls harmless: if the inspector has already started the load, the delayed
    // call from Start ends here.
    if (levelName().empty() || async) return;
    StartRoutine(WaitForLoad());
}

engine::Routine LoadGameScript::WaitForLoad() {
    async = engine::SceneManager::LoadSceneAsync(levelName());
    // An unknown level (a damaged "CurrentLevel") has been logged by the scene loader; the
    // screen stays at 0 % as it does without a level name.
    if (!async) co_return;
    // Set before the routine first yields, so the scene waits until Update lets it in.
    async->allowSceneActivation = false;
    co_yield *async;
}

void LoadGameScript::Update() {
    // Once the scene is released the display stays at its last value, for example "Loading 85 %"
    // when the progress was 0.85.
    if (!async || ChangeScene) return;
    const float progress = async->progress();
    if (progress >= kActivationProgress) {
        async->allowSceneActivation = true;
        ChangeScene = true;
    }
    if (ProgressBar) ProgressBar->SetFloat("_Progress", progress);
    if (loadingText) loadingText->text = "Loading " + std::to_string(Percent(progress)) + " %";
}
