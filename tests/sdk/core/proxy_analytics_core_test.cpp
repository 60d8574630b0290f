/*
 * Checks the consent dialog and opt-out routines of ProxyAnalytics_Core, first with no
 * implementation and then with a recording peer whose dialog outlasts the waiting overlay.
 */
#include "sdk/core/proxy_analytics_core.hpp"

#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/ui/async_operation_ui.hpp"
#include "tests/sdk/ads/recording_ads.hpp"
#include "tests/sdk/routine_host.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using Tarvo::Core::Modules::ProxyAnalytics_Core;
using Tarvo::Core::UI::AsyncOperationUI;

namespace {
// The overlay object may not have been made yet, which counts as hidden; the null check must come
// first.
bool OverlayVisible() { return AsyncOperationUI::ui() && AsyncOperationUI::ui()->gameObject()->activeSelf(); }
}  // namespace

TEST(ProxyAnalyticsWithoutImplementation, NotAPeerAndBothRoutinesEndInTheirFirstStep) {
    engine::testing::TestApp app;
    EXPECT_FALSE(ProxyAnalytics_Core::IsActivePeer());
    const auto dialog = sdk_test::RunOnHost(ProxyAnalytics_Core::ShowDialogBoxAsync("Agree", "Disagree"));
    const auto optOut = sdk_test::RunOnHost(ProxyAnalytics_Core::PeerOptOutAsync());
    // No frame has run since the routines were started, so both must have ended in their very
    // first step.
    EXPECT_FALSE(app.world().IsRunning(dialog));
    EXPECT_FALSE(app.world().IsRunning(optOut));
    EXPECT_EQ(AsyncOperationUI::ui(), nullptr);
}

TEST(ProxyAnalyticsConsent, TheOverlayHidesAfterFiveSecondsAndTheCallerWaitsForTheDialog) {
    engine::testing::TestApp app;
    Tarvo::RegisterSdkContent();
    auto* peer = ads_test::LoadRecordingPeer();
    sdk_test::PlaceManager({peer});
    // Longer than the overlay's five seconds, so there is a stretch in which the overlay is gone
    // and the dialog is still open.
    peer->consentSeconds = 8;
    const auto dialog = sdk_test::RunOnHost(ProxyAnalytics_Core::ShowDialogBoxAsync());
    EXPECT_TRUE(OverlayVisible());
    // At 5.1 seconds the overlay is hidden, but the dialog has 2.9 seconds left and the caller
    // must still be waiting. Three more seconds make 8.1, just past its end.
    app.Seconds(5.1);
    EXPECT_FALSE(OverlayVisible());
    EXPECT_TRUE(app.world().IsRunning(dialog));
    app.Seconds(3);
    EXPECT_FALSE(app.world().IsRunning(dialog));
    EXPECT_TRUE(peer->consentFinished);
    EXPECT_TRUE(ProxyAnalytics_Core::IsActivePeer());
}
