#include "game/video_handler.hpp"

#include "engine/core/inspector.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "game/front_end_data.hpp"
#include "game/progress.hpp"
#include "game/progress_keys.hpp"
#include "game/sound_cues.hpp"
#include "sdk/core/tarvo_manager.hpp"

void WriteFirstRunDefaults() {
    // The store links are read only for a fresh installation.
    if (Progress::IsFreshInstallation()) Progress::SetUpFreshInstallation(LoadStoreLinks().videoChannelPage);
}

void VideoHandler::Awake() {
    // The SDK starts with the first screen, so every run records its launch.
    Tarvo::TarvoManager::Instance();
    engine::Inspector::Register(*this).Operation("LoadScene", "Leaves the first screen for the next one",
                                                 [this] { LoadScene(); });
}

void VideoHandler::Start() {
    engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
    // May come before the defaults are written, because a missing volume key reads as 1, the same
    // value they store.
    PlayMusicCue(Cues::Music1);
    WriteFirstRunDefaults();
    // A zero delay still lands on a later frame, after every component here has started.
    Invoke([this] { LoadScene(); }, 0);
}

void VideoHandler::LoadScene() { engine::SceneManager::LoadScene(Scenes::MainMenu); }
