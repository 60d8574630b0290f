#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ui/selectable.hpp"
#include "game/boat_selection_page_handler.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "tests/game/game_test_support.hpp"
#include "tests/sdk/ads/recording_ads.hpp"

namespace {

using ads_test::RecordingAdsModule;

class AdvertCallsTest : public GameTest {
protected:
    AdvertCallsTest() : GameTest(OnPhone()) {}
    static engine::ApplicationOptions OnPhone() {
        engine::ApplicationOptions options;
        options.device = "android-phone";
        return options;
    }
    // Call before the first scene: the SDK manager starts the module with the template's own.
    static RecordingAdsModule* WithRecordingAds() {
        auto* ads = ads_test::LoadRecordingAds();
        Tarvo::AddRunModule(*ads);
        return ads;
    }
    static void Press(const std::string& name) {
        auto* object = engine::GameObject::Find(name);
        // A failed ASSERT leaves only this helper, before the null object is used; the calling
        // test carries on.
        ASSERT_NE(object, nullptr) << name;
        object->GetComponent<engine::Button>()->Press();
    }
    static bool UnlockedForRun(int hero) {
        const auto& unlocked = BoatSelectionPageHandler::TempUnlockedCars();
        // There may be no list at all, which counts as not unlocked.
        return unlocked && std::find(unlocked->begin(), unlocked->end(), hero) != unlocked->end();
    }
    void ToHeroWithVideoOffer() {
        Call("MainMenuHandler", "StartGame");
        FinishSceneChange();
        // Stops at hero 2, the one `UnlockedForRun` is asked about later. Each click gets 0.1 s of
        // simulated time before the field is read again.
        while (Field("BoatSelectionPageHandler", "countBoat") != "2") {
            Call("BoatSelectionPageHandler", "OnClick", std::string("BTN_RARROW"));
            app_.Seconds(0.1);
        }
        ASSERT_EQ(Field("BoatSelectionPageHandler", "WatchVideoAndGetcar"), "active");
    }
};

// The game's own ads module over the simulated network: offline the waterfall is the
// network's default unit, cached a second after start-up; a video plays for 15 seconds.
TEST_F(AdvertCallsTest, TheCoinVideoPaysOnceItHasPlayed) {
    StartGameToMainMenu();
    app_.Seconds(7);
    const int coins = Pref("TotalCoins");
    Press("FreeCoinsButton");
    EXPECT_EQ(Pref("TotalCoins"), coins);
    app_.Seconds(16);
    EXPECT_EQ(Pref("TotalCoins"), coins + 500);
    EXPECT_EQ(Field("MainMenuHandler", "TotalCoins"), std::to_string(coins + 500));
    app_.Seconds(10);  // the waterfall looks again 30 s after the first was cached, and caches the next
    Call("CallAds", "CallRewardedAds");
    app_.Seconds(16);
    EXPECT_EQ(Field("MainMenuHandler", "TotalCoins"), std::to_string(coins + 1000));
}

// The game grants whenever the ads module calls back, whatever the flag it passes (true: the
// player watched to the end).
class CoinVideoTest : public AdvertCallsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CoinVideoTest, TheCoinVideoPaysWhenTheAdsModuleCallsBackWhateverItsFlag) {
    auto* ads = WithRecordingAds();
    StartGameToMainMenu();
    const int coins = Pref("TotalCoins");
    Press("FreeCoinsButton");
    ASSERT_EQ(ads->rewarded->shows, 1);
    app_.Seconds(1);
    EXPECT_EQ(Pref("TotalCoins"), coins);  // nothing while the video plays
    ads->rewarded->Close(GetParam());
    app_.Frames(2);
    EXPECT_EQ(Pref("TotalCoins"), coins + 500);
    EXPECT_EQ(Field("MainMenuHandler", "TotalCoins"), std::to_string(coins + 500));
}

INSTANTIATE_TEST_SUITE_P(WatchedToTheEndOrNot, CoinVideoTest, ::testing::Bool());

// The parameter: the player goes back to the main menu before the video ends.
class HeroVideoTest : public AdvertCallsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HeroVideoTest, TheHeroVideoUnlocksOnlyWhileTheHeroSelectionIsThere) {
    const bool leaveFirst = GetParam();
    auto* ads = WithRecordingAds();
    StartGameToMainMenu();
    ToHeroWithVideoOffer();
    Press("WatchVideoButton");
    ASSERT_EQ(ads->rewarded->shows, 1);
    if (leaveFirst) {
        Call("BoatSelectionPageHandler", "OnClick", std::string("BTN_BACK"));
        app_.Seconds(0.1);
        FinishSceneChange();
        ASSERT_EQ(engine::SceneManager::ActiveSceneName(), "MainMenu");
    }
    // The video is closed after the possible scene change, so in one run its result arrives with
    // the hero selection gone. Hero 2 must then stay locked.
    ads->rewarded->Close(true);
    app_.Frames(2);
    EXPECT_EQ(UnlockedForRun(2), !leaveFirst);
    if (!leaveFirst) {
        EXPECT_EQ(Field("BoatSelectionPageHandler", "PlayBtn"), "active");
    }
}

INSTANTIATE_TEST_SUITE_P(FinishedOnTheScreenOrAfterLeavingIt, HeroVideoTest, ::testing::Bool());

TEST_F(AdvertCallsTest, ALevelChosenWhilePacedOutLoadsAtOnceWithoutAnAdvert) {
    auto* ads = WithRecordingAds();
    StartGameToMainMenu();
    LoadNow("LevelSelection");
    Call("levelSelection", "LoadScene", std::string("1"));
    // The scene change waits for this advert, so it has to be closed before the frames that finish
    // the change.
    EXPECT_EQ(ads->interstitial->shows, 1);
    ads->interstitial->Close();
    FinishSceneChange();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Loading");

    // Hardly any simulated time has passed since the first advert, so the second choice is held
    // back by the pacing. The count stays at 1 and the level loads with nothing to close.
    LoadNow("LevelSelection");
    Call("levelSelection", "LoadScene", std::string("2"));
    EXPECT_TRUE(app_.LogContains("Ad will be allowed to display after "));
    EXPECT_EQ(ads->interstitial->shows, 1);
    FinishSceneChange();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Loading");
}

}  // namespace
