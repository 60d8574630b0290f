/*
 * Checks what the game stores when it starts for the first time and what it leaves alone on later
 * starts. The tests load the first screen, advance it frame by frame and compare the whole set of
 * the game's stored entries, so an extra key fails as surely as a missing one. They also follow
 * the hand-over to the main menu and the sound manager that lives on across scenes.
 */
#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "engine/core/application.hpp"
#include "engine/core/screen.hpp"
#include "engine/media/sound_manager.hpp"
#include "game/front_end_data.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

using engine::PreferenceValue;

// The game's keys in the store; the SDK's own ("tarvo_") are not the game's business.
std::map<std::string, PreferenceValue> GameEntries() {
    std::map<std::string, PreferenceValue> entries;
    // `rfind` with position 0 looks only at the start of the key, so a key with the prefix further
    // inside is kept.
    for (auto& [key, value] : engine::PlayerPrefs::Store()->Entries())
        if (key.rfind("tarvo_", 0) != 0) entries.emplace(key, value);
    return entries;
}

// The type of a value counts too: 1.0f and 1 are different entries in the comparison, so a volume
// stored as a whole number would fail.
std::map<std::string, PreferenceValue> FirstRunEntries() {
    return {{"SetIntroCounter", 0},
            {"YouTubeLink", LoadStoreLinks().videoChannelPage},
            {"SetMusicVolume", 1.0f},
            {"SetSoundVolume", 1.0f},
            {"SetVideoCounter", 1},
            {"Car0", 0},
            {"Car1", 0},
            {"Car2", 5},
            {"Car3", 7},
            {"Car4", 9},
            {"Car5", 10},
            {"CarIndex", 0},
            {"CurrentLevel", 1},
            {"TotalUnlockLevels", 1},
            {"YouTube", 0},
            {"HelpPref", 0},
            {"RateCount", 0}};
}

class FirstRunTest : public GameTest {};

TEST_F(FirstRunTest, FreshInstallationWritesExactlyTheFirstRunKeysThenTheMainMenuFollows) {
    // Makes sure that the setting really changes later and was not already in place.
    ASSERT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::SystemSetting);
    app_.world().LoadSceneNow("Video");
    app_.Frames(1);

    EXPECT_EQ(GameEntries(), FirstRunEntries());
    // The coins belong to the main menu's start and must not be there yet.
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("TotalCoins"));
    EXPECT_EQ(std::get<std::string>(FirstRunEntries().at("YouTubeLink")).rfind("https://", 0), 0u);
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::NeverSleep);
    ASSERT_NE(engine::SoundManager::Instance(), nullptr);
    EXPECT_EQ(engine::SoundManager::Instance()->CurrentMusic(), "Music1");
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Video");

    // The zero-delay hand-over runs on the next frame and the scene switches at its end.
    app_.Frames(1);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "MainMenu");
    app_.Frames(1);
    auto expected = FirstRunEntries();
    // These four come from the main menu. `SetPlayerPref` and `SerPlayerPref` are two separate
    // keys, with different values.
    expected.emplace("SetPlayerPref", 0);
    expected.emplace("TotalCoins", 1000);
    expected.emplace("SerPlayerPref", 1);
    expected.emplace("RateUs", 0);
    EXPECT_EQ(GameEntries(), expected);
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::NeverSleep);
}

TEST_F(FirstRunTest, SecondStartWritesNothingAndGoesOnToTheMainMenu) {
    StartGameToMainMenu();
    // Progress made since the first run must survive the next start of the first screen.
    engine::PlayerPrefs::SetInt("Car2", 3);
    // The values differ from those of a first run, 5 for `Car2` and 1 for the levels, so writing
    // the defaults again would show up in the comparison.
    engine::PlayerPrefs::SetInt("TotalUnlockLevels", 6);
    engine::PlayerPrefs::SetString("YouTubeLink", "https://example.com/promoted");
    const auto before = GameEntries();

    app_.world().LoadSceneNow("Video");
    app_.Frames(1);
    EXPECT_EQ(GameEntries(), before);
    app_.Frames(1);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "MainMenu");
}

TEST_F(FirstRunTest, OneSoundManagerSurvivesEveryScene) {
    StartGameToMainMenu();
    auto* sound = engine::SoundManager::Instance();
    ASSERT_NE(sound, nullptr);
    app_.world().LoadSceneNow("Video");
    app_.Frames(3);
    EXPECT_EQ(engine::SoundManager::Instance(), sound);
    int managers = 0;
    // The same instance pointer alone would not reveal a second manager left in the world, so the
    // root objects are counted as well.
    for (auto* root : app_.world().Roots())
        if (root->GetComponent<engine::SoundManager>()) ++managers;
    EXPECT_EQ(managers, 1);
}

TEST_F(FirstRunTest, IntroHandsOverToTheMainMenuAfterThreeSeconds) {
    LoadNow("Intro");
    // The two waits enclose the three seconds: still the intro after 2.9, and the menu by 3.05.
    app_.Seconds(2.9);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Intro");
    app_.Seconds(0.15);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "MainMenu");
}

}  // namespace
