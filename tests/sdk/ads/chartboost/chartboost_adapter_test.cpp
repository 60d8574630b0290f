#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/testing/test_app.hpp"
#include "platform/chartboost/chartboost.hpp"
#include "platform/chartboost/simulated_network.hpp"
#include "sdk/ads/chartboost/ad_network_cb.hpp"
#include "sdk/ads/chartboost/banner_ad_delegate.hpp"
#include "sdk/ads/chartboost/chartboost_content.hpp"
#include "sdk/ads/chartboost/interstitial_ad_delegate.hpp"
#include "sdk/ads/chartboost/rewarded_ad_delegate.hpp"
#include "tests/sdk/routine_host.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using namespace Tarvo::Ads::CB;
using platform::chartboost::CBLocation;
using platform::chartboost::NetworkSettings;
using platform::chartboost::ParseNetworkSettings;
using platform::chartboost::SimulatedNetwork;
using Tarvo::Core::Ads::AdDelegate;
using Tarvo::Core::Ads::AdDelegateState;

namespace {

// Replaces the simulated network's settings, so call it before the loads it should affect.
// Malformed JSON throws from the parse. Settings that are refused fail the test, but ASSERT_TRUE
// returns from this helper alone and the test body goes on.
void UseNetwork(const std::string& text) {
    std::string error;
    auto settings = ParseNetworkSettings(nlohmann::json::parse(text), error);
    ASSERT_TRUE(settings) << error;
    SimulatedNetwork::UseSettings(*settings);
}

// Counts captured lines, not occurrences: a line that holds the fragment twice adds one.
int Count(const engine::testing::TestApp&, const std::string& fragment) {
    int count = 0;
    for (const auto& line : engine::Debug::Captured())
        if (line.text.find(fragment) != std::string::npos) ++count;
    return count;
}

class AdapterTest : public ::testing::Test {
protected:
    // The events are static and shared by all delegates, so `finishes` mixes the shows of every
    // unit in a test, in the order they happen. The app member is built before this body runs, so
    // the subscriptions are made inside a running app.
    AdapterTest() {
        AdDelegate::OnAdStarted().Subscribe([this] { finishes.push_back("started"); });
        AdDelegate::OnAdFinished().Subscribe(
            [this](bool reward) { finishes.push_back(reward ? "finished rewarded" : "finished"); });
    }
    template <class Delegate>
    std::shared_ptr<Delegate> Make(const std::string& location) {
        return std::make_shared<Delegate>(CBLocation::locationFromName(location), "default");
    }
    // Loads `unit` and waits out the network's default latency.
    void Load(AdDelegate& unit) {
        unit.LoadAd();
        app.Seconds(1.1);
    }
    // Starts the show routine on a host and returns its handle. The started event can already have
    // been raised when this returns, as the interstitial show test relies on.
    engine::RoutineHandle Show(AdDelegate& unit) { return sdk_test::RunOnHost(unit.ShowAd()); }
    bool Running(engine::RoutineHandle show) { return app.world().IsRunning(show); }

    engine::testing::TestApp app;
    std::vector<std::string> finishes;
};

}  // namespace

// Each delegate follows its own location's outcomes only: another location's cache must not
// mark it loaded with no advert behind it, nor another's failure free it mid-load.
TEST_F(AdapterTest, ACacheOrFailureMovesOnlyTheDelegateOfItsLocation) {
    UseNetwork(R"({"locations": {"Dry": {"fill": 0}, "Slow": {"loadSeconds": 3}}})");
    auto first = Make<InterstitialAdDelegate>("First");
    auto second = Make<InterstitialAdDelegate>("Second");
    EXPECT_FALSE(platform::chartboost::Chartboost::isInitialized());
    Load(*first);
    EXPECT_TRUE(platform::chartboost::Chartboost::isInitialized());  // made by the first load
    EXPECT_EQ(first->State(), AdDelegateState::Loaded);
    EXPECT_EQ(second->State(), AdDelegateState::Free);
    EXPECT_TRUE(first->IsReady());
    EXPECT_FALSE(second->IsReady());
    EXPECT_EQ(Count(app, "Chartboost Interstitial loaded: First"), 1);

    auto dry = Make<RewardedAdDelegate>("Dry");
    auto slow = Make<RewardedAdDelegate>("Slow");
    slow->LoadAd();
    Load(*dry);
    EXPECT_EQ(dry->State(), AdDelegateState::Free);
    EXPECT_EQ(slow->State(), AdDelegateState::Loading);
    app.Seconds(2);
    EXPECT_EQ(slow->State(), AdDelegateState::Loaded);

    // A show of the unready one ends at once without a word.
    const auto show = Show(*second);
    EXPECT_FALSE(Running(show));
    EXPECT_TRUE(finishes.empty());
}

TEST_F(AdapterTest, LoadAdAsksOnlyAFreeDelegate) {
    auto unit = Make<InterstitialAdDelegate>("Default");
    Load(*unit);
    ASSERT_EQ(unit->State(), AdDelegateState::Loaded);
    unit->LoadAd();
    EXPECT_EQ(Count(app, "Chartboost Loading Interstitial"), 1);
    EXPECT_EQ(unit->State(), AdDelegateState::Loaded);
}

TEST_F(AdapterTest, AFailedLoadIsLoggedWithTheErrorNameAndFreesTheDelegate) {
    // A fill of 0 makes the requests fail with the named error.
    UseNetwork(R"({"default": {"fill": 0, "error": "NetworkFailure"}})");
    auto interstitial = Make<InterstitialAdDelegate>("Default");
    auto rewarded = Make<RewardedAdDelegate>("Default");
    interstitial->LoadAd();
    rewarded->LoadAd();
    EXPECT_EQ(interstitial->State(), AdDelegateState::Loading);
    app.Seconds(1.1);
    EXPECT_EQ(interstitial->State(), AdDelegateState::Free);
    EXPECT_EQ(rewarded->State(), AdDelegateState::Free);
    EXPECT_TRUE(app.LogContains("Failed to load Chartboost : Default"));
    // This wording belongs to the rewarded unit, and the line above to the interstitial: in
    // OwnLoadLoops this message stays absent while the interstitial alone has failed.
    EXPECT_TRUE(app.LogContains("Chartboost Interstitial Failed to load : Default"));
    EXPECT_EQ(Count(app, "NetworkFailure"), 2);
}

TEST_F(AdapterTest, AnInterstitialShowsUntilItsCloseEvent) {
    auto unit = Make<InterstitialAdDelegate>("Default");
    AdDelegateState seenAtStart = AdDelegateState::Free;
    // Reads the state from inside the event, which shows that the unit is already Showing when
    // listeners hear of the start.
    AdDelegate::OnAdStarted().Subscribe([&] { seenAtStart = unit->State(); });
    Load(*unit);
    const auto show = Show(*unit);
    EXPECT_EQ(seenAtStart, AdDelegateState::Showing);
    EXPECT_TRUE(SimulatedNetwork::IsShowing());
    // The advert closes by itself between 4 s and 5.2 s after the start.
    app.Seconds(4);
    EXPECT_TRUE(Running(show));
    app.Seconds(1.2);
    EXPECT_FALSE(Running(show));
    EXPECT_EQ(finishes, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(unit->State(), AdDelegateState::Free);
}

TEST_F(AdapterTest, ARewardedVideoRewardsOnlyAShowWatchedToItsEnd) {
    auto unit = Make<RewardedAdDelegate>("Default");
    // Watched, then closed early: the first completion must not reward the second show.
    for (const bool watched : {true, false, true}) {
        Load(*unit);
        const auto show = Show(*unit);
        // 15.2 s runs past the end of the video, which then closes by itself. At 3 s it is still
        // playing and has to be closed by hand, without a reward.
        app.Seconds(watched ? 15.2 : 3);
        if (!watched) SimulatedNetwork::CloseAd();
        // The show routine notices the close on a later frame, so a few frames pass before the
        // result is read.
        app.Frames(3);
        EXPECT_FALSE(Running(show));
        EXPECT_EQ(finishes.back(), watched ? "finished rewarded" : "finished");
    }
    // Three shows with one start and one finish apiece make six entries.
    EXPECT_EQ(finishes.size(), 6u);
}

// Another location's cache or failure arriving while an advert is on screen must not end
// the show: the advert stays up, its finish waits for its own close, a watched video pays.
TEST_F(AdapterTest, AShowingDelegateLeavesShowingOnlyThroughItsOwnClose) {
    // "Dry" has no fill, while the other locations load after 2 s.
    UseNetwork(R"({"locations": {"Dry": {"fill": 0}}, "default": {"loadSeconds": 2}})");
    auto interstitial = Make<InterstitialAdDelegate>("Default");
    auto rewarded = Make<RewardedAdDelegate>("Default");
    interstitial->LoadAd();
    rewarded->LoadAd();
    app.Seconds(2.1);
    // These two are made after the first loads have finished. Had they existed earlier, the shared
    // cache events would have moved them to Loaded and their LoadAd calls would have been ignored.
    auto otherInterstitial = Make<InterstitialAdDelegate>("Other");
    auto dryRewarded = Make<RewardedAdDelegate>("Dry");

    const auto interstitialShow = Show(*interstitial);
    otherInterstitial->LoadAd();  // cached while the advert is up
    app.Seconds(2.1);
    EXPECT_EQ(otherInterstitial->State(), AdDelegateState::Loaded);
    EXPECT_EQ(interstitial->State(), AdDelegateState::Showing);
    EXPECT_TRUE(Running(interstitialShow));
    // 2.1 s and 3.1 s make 5.2 s since the show began, enough for the interstitial to close.
    app.Seconds(3.1);
    EXPECT_FALSE(Running(interstitialShow));
    EXPECT_EQ(interstitial->State(), AdDelegateState::Free);

    finishes.clear();
    const auto rewardedShow = Show(*rewarded);
    dryRewarded->LoadAd();  // fails while the video plays
    app.Seconds(2.1);
    EXPECT_EQ(dryRewarded->State(), AdDelegateState::Free);
    EXPECT_EQ(rewarded->State(), AdDelegateState::Showing);
    // The single entry is "started": the failure at the other location has not finished this show.
    EXPECT_EQ(finishes.size(), 1u);
    // 2.1 s and 13.2 s make 15.3 s, just past the end of the video.
    app.Seconds(13.2);
    EXPECT_FALSE(Running(rewardedShow));
    EXPECT_EQ(finishes, (std::vector<std::string>{"started", "finished rewarded"}));
}

TEST_F(AdapterTest, OwnLoadLoops) {
    sdk_test::PlaceManager({});
    UseNetwork(R"({"default": {"fill": 0, "loadSeconds": 0.5}})");
    auto interstitial = Make<InterstitialAdDelegate>("Default");
    auto rewarded = Make<RewardedAdDelegate>("Default");
    EXPECT_EQ(interstitial->StartLoading(), interstitial);
    EXPECT_TRUE(interstitial->IsCaching());
    EXPECT_EQ(rewarded->StartLoading(), rewarded);
    rewarded->StopLoading();
    EXPECT_EQ(Count(app, "Chartboost Loading Interstitial"), 1);  // at once
    app.Seconds(4.9);
    EXPECT_EQ(Count(app, "Chartboost Interstitial Failed to load"), 0);  // the video waits 5 s first
    // Now 5.1 s in. The first request failed at 0.5 s and freed the unit, so the loop's turn at 5
    // s asks again.
    app.Seconds(0.2);
    EXPECT_EQ(Count(app, "Chartboost Loading Interstitial"), 2);

    interstitial->StopLoading();
    // Now 15.6 s in. The video's requests at 5, 10 and 15 s have failed at 5.5, 10.5 and 15.5 s,
    // which gives the three failures counted below.
    app.Seconds(10.5);
    EXPECT_EQ(Count(app, "Chartboost Loading Interstitial"), 2);                   // ended at its next turn
    EXPECT_EQ(Count(app, "Chartboost Interstitial Failed to load : Default"), 3);  // every 5 s, unstoppable
}

TEST(AdNetworkCbTest, DefaultAndConfiguredUnits) {
    engine::testing::TestApp app;
    RegisterChartboostContent();
    auto* network = sdk_test::LoadModule<AdNetwork_CB>("AdNetwork_CB", "Chartboost", {{"networkName", "cb"}});
    ASSERT_NE(network, nullptr);
    // The module sets its own network name over the configured "cb".
    EXPECT_EQ(network->networkName, "chartboost");

    // A null entry asks for the default unit.
    for (auto unit : {network->CreateInterstitialDelegate(nullptr), network->CreateRewardedDelegate(nullptr)}) {
        EXPECT_EQ(unit->placement, "default");
        // Addresses are compared, not names: asking for a location by the same name must give the
        // same object.
        EXPECT_EQ(&dynamic_cast<ChartboostAdDelegate&>(*unit).Location, &CBLocation::Default());
        EXPECT_EQ(unit->cacheLimit, 99);
        EXPECT_EQ(unit->network, "chartboost");
    }
    EXPECT_NE(dynamic_cast<RewardedAdDelegate*>(network->CreateRewardedDelegate(nullptr).get()), nullptr);

    // The entry carries two names: "Level" selects the Chartboost location, and "middle" becomes
    // the placement the game uses.
    const AdDelegateMetadata entry(nlohmann::json{{"placementId", "Level"}, {"cacheLimit", 2}}, "middle");
    const auto unit = network->CreateInterstitialDelegate(&entry);
    EXPECT_EQ(unit->placement, "middle");
    EXPECT_EQ(&dynamic_cast<InterstitialAdDelegate&>(*unit).Location, &CBLocation::locationFromName("Level"));
    EXPECT_EQ(unit->cacheLimit, 2);

    const auto banners = network->CreateBannerDelegates();
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(network->Banner(), banners[0]);
    EXPECT_EQ(banners[0]->priority(), 1);
    // Showing this banner has no effect: it stays Free and does not become the active banner.
    banners[0]->Show(Tarvo::Core::Ads::BannerDelegate::Position::TopCenter);
    EXPECT_EQ(banners[0]->State(), AdDelegateState::Free);
    EXPECT_EQ(Tarvo::Core::Ads::BannerDelegate::ActiveBanner(), nullptr);
}
