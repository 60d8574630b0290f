#include "sdk/ads/chartboost/ad_manager_cb.hpp"

#include <gtest/gtest.h>

#include "engine/core/inspector.hpp"
#include "engine/testing/test_app.hpp"
#include "platform/chartboost/simulated_network.hpp"
#include "sdk/ads/chartboost/chartboost_content.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using platform::chartboost::SimulatedNetwork;
using Tarvo::Ads::CB::AdManager_CB;
using Tarvo::Core::Modules::Ads_Core;

namespace {

std::string Field(const char* name) { return engine::Inspector::Read("Ads_Core", name).value_or("<none>"); }

AdManager_CB* StartModule() {
    Tarvo::Ads::CB::RegisterChartboostContent();
    auto* module = sdk_test::LoadModule<AdManager_CB>("AdManager_CB", "AdManager_CB");
    Ads_Core::RegisterWithInspector(*sdk_test::PlaceManager({module}));
    return module;
}

}  // namespace

TEST(AdManagerCbTest, PublishesTheDefaultUnitsWhichLoadThemselves) {
    engine::testing::TestApp app;
    auto* module = StartModule();
    app.Frames(1);
    EXPECT_EQ(Ads_Core::Instance(), module);
    EXPECT_TRUE(app.LogContains("Init Chartboost"));
    EXPECT_EQ(Field("InterstitialState"), "Loading");  // asked at once
    EXPECT_EQ(Field("RewardedState"), "Free");         // waits 5 s first
    // The rewarded unit waits 5 s and then needs the network's latency, about 1 s by default, so
    // 6.2 s covers both units.
    app.Seconds(6.2);
    EXPECT_EQ(Field("InterstitialState"), "Loaded");
    EXPECT_EQ(Field("RewardedState"), "Loaded");
    EXPECT_TRUE(Ads_Core::IsInterstitialReady());
    EXPECT_TRUE(Ads_Core::IsRewardedAdReady());

    std::vector<bool> rewards;
    Ads_Core::ShowRewarded([&](bool watched) { rewards.push_back(watched); });
    app.Frames(2);
    EXPECT_EQ(Field("RewardedState"), "Showing");
    app.Seconds(15.5);
    // Comparing the whole list also catches a callback that runs twice.
    EXPECT_EQ(rewards, std::vector<bool>{true});
}

TEST(AdManagerCbTest, OnWindowsTheUnitsAreBuiltButInterstitialsAreRefused) {
    engine::ApplicationOptions options;
    options.device = "windows";
    engine::testing::TestApp app(options);
    auto* module = StartModule();
    app.Seconds(2);
    EXPECT_EQ(Ads_Core::Instance(), module);
    EXPECT_TRUE(Ads_Core::IsInterstitialReady());
    int afterAd = 0;
    Ads_Core::ShowInterstitial([&] { ++afterAd; });
    // No frame has passed since the call: a refused interstitial still runs its callback, and at
    // once, so the game carries on.
    EXPECT_EQ(afterAd, 1);
    EXPECT_TRUE(app.LogContains("Ads are not allowed on Windows"));
    app.Frames(2);
    EXPECT_FALSE(SimulatedNetwork::IsShowing());
}
