// The level buttons' interstitials through the whole game: the real ads module over the
// simulated advertising network, paced 30 seconds from the end of each advert.
#include <gtest/gtest.h>

#include "engine/testing/test_app.hpp"
#include "platform/chartboost/simulated_network.hpp"
#include "sdk/ads/ads_core.hpp"
#include "tests/game/game_test_support.hpp"

using platform::chartboost::SimulatedNetwork;
using Tarvo::Core::Modules::Ads_Core;

class LevelSelectionAdvertsTest : public GameTest {
protected:
    // Picks `level` on a fresh level selection with an interstitial ready; whether one shows.
    bool PickLevel(int level) {
        LoadNow("LevelSelection");
        EXPECT_TRUE(Ads_Core::IsInterstitialReady());
        Call("levelSelection", "LoadScene", std::to_string(level));
        app_.Frames(1);
        return SimulatedNetwork::IsShowing();
    }
};

TEST_F(LevelSelectionAdvertsTest, ALevelButtonShowsAnInterstitialAtMostEveryThirtySeconds) {
    StartGameToMainMenu();
    app_.Seconds(2);  // the waterfall's load loop asks at once
    EXPECT_TRUE(PickLevel(1));
    EXPECT_EQ(Field("Ads_Core", "InterstitialState"), "Showing");
    app_.Seconds(5.1);  // the advert closes; the pacing timer starts
    EXPECT_FALSE(SimulatedNetwork::IsShowing());
    EXPECT_NE(engine::SceneManager::ActiveSceneName(), "LevelSelection");  // the level loaded beneath

    app_.Seconds(26);  // the loop looks again 30 s after the first was cached, and caches the next
    EXPECT_FALSE(PickLevel(2));
    EXPECT_TRUE(app_.LogContains("Ad will be allowed to display after"));
    FinishSceneChange();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Loading");  // the game goes on

    app_.Seconds(5);
    EXPECT_TRUE(PickLevel(3));
}
