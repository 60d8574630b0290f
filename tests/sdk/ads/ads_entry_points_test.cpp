/*
 * Checks how the static entry points behave when no ads module is loaded, and how cross promotions
 * treat locations while they are switched off. In the first case callers are answered during the
 * request, so the game never waits; in the second a recording module logs each location it is
 * handed.
 */
#include <gtest/gtest.h>

#include "engine/testing/test_app.hpp"
#include "sdk/ads/ads_core.hpp"
#include "sdk/ads/cross_promotions_core.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using Tarvo::Core::Modules::Ads_Core;
using Tarvo::Core::Modules::CrossPromotions_Core;
using namespace sdk_test;

namespace {

class RecordingCrossPromotions final : public CrossPromotions_Core {
public:
    std::string_view TypeName() const override { return "RecordingCrossPromotions"; }

protected:
    void OnLoad() override { SetInstance(this); }
    // An absent location is recorded as "(none)", which keeps it apart from a real name in the
    // list.
    void RegisterLocation(const std::optional<std::string>& location) override {
        Calls().push_back(location.value_or("(none)"));
    }
};

}  // namespace

TEST(AdsWithoutModule, RequestsAreRefusedAndCallersCarryOnAtOnce) {
    engine::testing::TestApp app;
    int interstitialCalls = 0;
    Ads_Core::ShowInterstitial([&] { ++interstitialCalls; });
    EXPECT_EQ(interstitialCalls, 1);
    EXPECT_TRUE(app.LogContains("Ads module not initialized yet"));
    Ads_Core::ShowInterstitial();

    std::vector<bool> rewarded;
    Ads_Core::ShowRewarded([&](bool watched) { rewarded.push_back(watched); });
    EXPECT_EQ(rewarded, std::vector<bool>{false});
    // A missing callback must be tolerated on the refusal path too.
    Ads_Core::ShowRewarded(nullptr);
    EXPECT_EQ(Ads_Core::Instance(), nullptr);
}

TEST(CrossPromotions, DisabledLocationsWaitForReEnabling) {
    engine::testing::TestApp app;
    engine::ConfigAssets::RegisterType<RecordingCrossPromotions>("RecordingCrossPromotions");
    LoadModule("RecordingCrossPromotions", "CrossPromotions");

    CrossPromotions_Core::SetEnable(false);
    CrossPromotions_Core::RegisterSceneLocation("L");
    // While disabled, the module is handed no location, and L is only remembered. Enabling below
    // delivers it.
    EXPECT_EQ(Calls(), std::vector<std::string>{"(none)"});
    CrossPromotions_Core::SetEnable(true);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"(none)", "L"}));
    EXPECT_EQ(CrossPromotions_Core::CurentLocation(), "L");

    // Disabling forgets the pending location.
    CrossPromotions_Core::SetEnable(false);
    CrossPromotions_Core::SetEnable(true);
    // L was delivered earlier but forgotten on disabling, so enabling again hands over no location
    // instead of repeating L.
    EXPECT_EQ(Calls().back(), "(none)");
    EXPECT_FALSE(CrossPromotions_Core::CurentLocation());
}
