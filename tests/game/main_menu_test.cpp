#include <gtest/gtest.h>

#include "engine/core/application.hpp"
#include "engine/media/sound_manager.hpp"
#include "game/front_end_data.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

using engine::PlayerPrefs;

class MainMenuTest : public GameTest {
protected:
    std::string LastSound() {
        auto* sound = engine::SoundManager::Instance();
        return sound && !sound->History().empty() ? sound->History().back().name : "";
    }
};

TEST_F(MainMenuTest, StartingCoinsAreGrantedOncePerInstallation) {
    StartGameToMainMenu();
    EXPECT_EQ(Pref("TotalCoins"), 1000);
    EXPECT_EQ(Field("MainMenuHandler", "TotalCoins"), "1000");

    PlayerPrefs::SetInt("TotalCoins", 0);
    LoadNow("MainMenu");
    EXPECT_EQ(Pref("TotalCoins"), 0);
    EXPECT_EQ(Field("MainMenuHandler", "TotalCoins"), "0");
}

TEST_F(MainMenuTest, AnUnsetOrZeroTotalUnlockLevelsIsRepairedBeforeTheMenuShows) {
    struct Case {
        std::optional<int> stored;
        int expected;
    };
    for (const Case& c : {Case{std::nullopt, 1}, Case{0, 1}, Case{7, 7}}) {
        PlayerPrefs::DeleteAll();
        if (c.stored) PlayerPrefs::SetInt("TotalUnlockLevels", *c.stored);
        LoadNow("MainMenu");
        EXPECT_EQ(Pref("TotalUnlockLevels"), c.expected) << "stored " << c.stored.value_or(-1);
    }
}

TEST_F(MainMenuTest, RateUsPanelShowsAfterTheFirstSecondAndFifthCompletedLevelOnly) {
    PlayerPrefs::SetInt("SerPlayerPref", 1);
    for (int count : {0, 1, 2, 3, 4, 5, 6, 49, 50}) {
        PlayerPrefs::SetInt("RateUs", count);
        LoadNow("MainMenu");
        const bool shown = count == 1 || count == 2 || count == 5;
        EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), shown ? "active" : "inactive") << "RateUs " << count;
        EXPECT_TRUE(app_.LogContains("Rate Us Count " + std::to_string(count)));
        for (const char* star : {"Star1", "Star2", "Star3", "Star4", "Star5"})
            EXPECT_EQ(Field("RateUsScript", star), "inactive");
    }
}

TEST_F(MainMenuTest, FiveStarsOpenTheStorePageAfterOneAndAHalfSeconds) {
    PlayerPrefs::SetInt("SerPlayerPref", 1);
    PlayerPrefs::SetInt("RateUs", 1);
    LoadNow("MainMenu");
    Call("RateUsScript", "RateFiveStars");
    EXPECT_EQ(Pref("RateUs"), 50);
    EXPECT_EQ(Field("RateUsScript", "ThanksText"), "active");
    for (const char* star : {"Star1", "Star2", "Star3", "Star4", "Star5"}) EXPECT_EQ(Field("RateUsScript", star), "active");

    app_.Seconds(1.45);
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "active");
    EXPECT_TRUE(engine::Application::OpenedURLs().empty());
    app_.Seconds(0.1);
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "inactive");
    ASSERT_EQ(engine::Application::OpenedURLs().size(), 1u);
    EXPECT_EQ(engine::Application::OpenedURLs().back(), LoadStoreLinks().gameStorePage);

    // Rated: the prompt never comes back.
    LoadNow("MainMenu");
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "inactive");
}

TEST_F(MainMenuTest, FewerStarsOnlyCloseThePanelAfterTwoSeconds) {
    PlayerPrefs::SetInt("SerPlayerPref", 1);
    PlayerPrefs::SetInt("RateUs", 2);
    LoadNow("MainMenu");
    Call("RateUsScript", "RateTwoStars");
    EXPECT_EQ(Pref("RateUs"), 50);
    EXPECT_EQ(Field("RateUsScript", "Star1"), "active");
    EXPECT_EQ(Field("RateUsScript", "Star2"), "active");
    EXPECT_EQ(Field("RateUsScript", "Star3"), "inactive");
    app_.Seconds(1.95);
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "active");
    app_.Seconds(0.1);
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "inactive");
    EXPECT_TRUE(engine::Application::OpenedURLs().empty());
}

TEST_F(MainMenuTest, BackButtonLeavesTheCounterSoThePromptReturns) {
    PlayerPrefs::SetInt("SerPlayerPref", 1);
    PlayerPrefs::SetInt("RateUs", 5);
    LoadNow("MainMenu");
    Call("RateUsScript", "BackButton");
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "inactive");
    EXPECT_EQ(Pref("RateUs"), 5);
    LoadNow("MainMenu");
    EXPECT_EQ(Field("RateUsScript", "RateUsPanel"), "active");
}

TEST_F(MainMenuTest, ButtonsPlayTheClickAndOpenTheirPages) {
    StartGameToMainMenu();
    EXPECT_EQ(Field("MainMenuHandler", "TitlePanel"), "active");
    EXPECT_EQ(Field("MainMenuHandler", "SettingPanel"), "inactive");
    EXPECT_EQ(Field("MainMenuHandler", "SparkExplosion"), "inactive");
    app_.Seconds(0.55);
    EXPECT_EQ(Field("MainMenuHandler", "SparkExplosion"), "active");

    Call("MainMenuHandler", "CallSettingPanel");
    EXPECT_EQ(LastSound(), "Button_Click");
    EXPECT_EQ(Field("MainMenuHandler", "TitlePanel"), "inactive");
    EXPECT_EQ(Field("MainMenuHandler", "SettingPanel"), "active");
    Call("MainMenuHandler", "CallTitlePanel");
    EXPECT_EQ(Field("MainMenuHandler", "TitlePanel"), "active");
    EXPECT_EQ(Field("MainMenuHandler", "SettingPanel"), "inactive");

    const StoreLinks links = LoadStoreLinks();
    Call("MainMenuHandler", "CallMoreGames");
    Call("MainMenuHandler", "CallRateUs");
    EXPECT_EQ(engine::Application::OpenedURLs(), (std::vector<std::string>{links.developerPage, links.gameStorePage}));
    EXPECT_TRUE(app_.LogContains("CallMoreGames"));
    EXPECT_TRUE(app_.LogContains("CallRateUs"));

    Call("MainMenuHandler", "StartGame");
    FinishSceneChange();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "CharacterSelectionNew");
}

TEST_F(MainMenuTest, PulsingButtonGrowsInTenthsAndSnapsBack) {
    StartGameToMainMenu();
    auto* pulse = engine::GameObject::Find("PlayPulse");
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->transform.localScale.x, 1.0f);
    app_.Seconds(1.0);
    EXPECT_NEAR(pulse->transform.localScale.x, 1.1f, 1e-4);

    // Over two cycles the scale climbs in steps of 0.1 and falls back to 1.0 only at the top.
    float previous = pulse->transform.localScale.x;
    int snaps = 0;
    for (int frame = 0; frame < 120; ++frame) {
        app_.Frames(1);
        const float scale = pulse->transform.localScale.x;
        if (scale < previous) {
            ++snaps;
            EXPECT_GE(previous, 1.79f);
            EXPECT_EQ(scale, 1.0f);
        }
        EXPECT_LE(scale, 1.91f);
        previous = scale;
    }
    EXPECT_EQ(snaps, 2);
    // Hiding the title panel must not stop the pulse.
    Call("MainMenuHandler", "CallSettingPanel");
    const float hidden = pulse->transform.localScale.x;
    app_.Seconds(0.25);
    EXPECT_NE(pulse->transform.localScale.x, hidden);
}

}  // namespace
