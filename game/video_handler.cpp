/*
 * Starts the SDK, the music and the player's saved progress, then leaves for the main menu. Awake
 * brings up the SDK and offers the scene change as an inspector operation; Start writes the
 * first-run values before it queues that change, so the menu finds them in place.
 */
#include "game/video_handler.hpp"

#include "engine/core/inspector.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/prefs/preference_store.hpp"
#include "game/front_end_data.hpp"
#include "game/progress_keys.hpp"
#include "game/sound_cues.hpp"
#include "sdk/core/tarvo_manager.hpp"

using engine::PlayerPrefs;

void WriteFirstRunDefaults() {
    // This one key stands for the whole set. Its presence counts, not its value, so the 0 written
    // below is enough to protect a player's progress on later starts.
    if (PlayerPrefs::HasKey(Keys::SetIntroCounter)) return;
    PlayerPrefs::SetString(Keys::YouTubeLink, LoadStoreLinks().videoChannelPage);
    PlayerPrefs::SetInt(Keys::SetIntroCounter, 0);
    PlayerPrefs::SetFloat(Keys::SetMusicVolume, 1.0f);
    PlayerPrefs::SetFloat(Keys::SetSoundVolume, 1.0f);
    PlayerPrefs::SetInt(Keys::SetVideoCounter, 1);
    // The credits table needs an entry for each hero index below kHeroCount.
    for (int hero = 0; hero < kHeroCount; ++hero)
        PlayerPrefs::SetInt(Keys::Car(hero), kStartingHeroCredits[static_cast<std::size_t>(hero)]);
    PlayerPrefs::SetInt(Keys::CarIndex, 0);
    PlayerPrefs::SetInt(Keys::CurrentLevel, 1);
    PlayerPrefs::SetInt(Keys::TotalUnlockLevels, 1);
    PlayerPrefs::SetInt(Keys::YouTube, 0);
    PlayerPrefs::SetInt(Keys::HelpPref, 0);
    PlayerPrefs::SetInt(Keys::RateCount, 0);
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
