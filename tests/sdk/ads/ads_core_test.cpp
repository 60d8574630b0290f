#include "sdk/ads/ads_core.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <optional>

#include "engine/core/application.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/time.hpp"
#include "engine/testing/test_app.hpp"
#include "sdk/ads/vast_ads_core.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/ui/async_operation_ui.hpp"
#include "tests/sdk/ads/recording_ads.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using Tarvo::TarvoManager;
using Tarvo::Core::Modules::Ads_Core;
using Tarvo::Core::UI::AsyncOperationUI;
using namespace ads_test;
using sdk_test::Calls;

namespace {

constexpr const char* kNotInitialized = "Ads module not initialized yet";
constexpr const char* kWindows = "Ads are not allowed on Windows";
constexpr const char* kTv = "Ads are not allowed on TV";
constexpr const char* kAnotherAd = "Already another ad is showing. Try again after this ad finishes";
constexpr const char* kPaced = "Ad will be allowed to display after ";
constexpr const char* kPeer = "Player is active BrightData Peer";

// Claims that every location has an ad and a single view on screen, so whether a show or a close
// is recorded depends on the ads module's own gate.
class RecordingVastAds final : public VastAds_Core {
public:
    std::string_view TypeName() const override { return "RecordingVastAds"; }

protected:
    void OnLoad() override { SetInstance(this); }
    bool IsAdAvailable(const std::string&) override { return true; }
    bool IsSingleViewOnScreen(const std::string&) override { return true; }
    void ShowAd(const std::string& location) override { Calls().push_back("VastAds.ShowAd " + location); }
    void CloseAd() override { Calls().push_back("VastAds.CloseAd"); }
};

using engine::testing::OnDevice;

// A manager placed with the recording analytics, video-ads and ads modules, and a remote
// source holding `remote` when it has values.
struct AdsRun {
    // The order matters: types are registered before modules that use them are loaded, and the
    // manager is placed last, with all modules ready.
    explicit AdsRun(const std::string& device, const nlohmann::json& remote = nlohmann::json::object(),
                    const std::function<void(RecordingAdsModule&)>& arrange = nullptr)
        : app(OnDevice(device)) {
        Tarvo::RegisterSdkContent();
        sdk_test::RegisterFakeTypes();
        engine::ConfigAssets::RegisterType<RecordingVastAds>("RecordingVastAds");
        std::vector<Tarvo::Core::Modules::Module*> modules{sdk_test::LoadModule("RecordingAnalytics", "Analytics"),
                                                           sdk_test::LoadModule("RecordingVastAds", "VastAds")};
        // With no values there is no remote module at all, so the authored defaults apply.
        if (!remote.empty()) {
            const auto file = app.dataDirectory() / "remote.json";
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before the module below is given its path.
            std::ofstream(file) << remote.dump();
            modules.push_back(sdk_test::LoadModule("FileRemoteConfig", "Remote", {{"file", file.string()}}));
        }
        ads = LoadRecordingAds();
        // Runs after the ads module is loaded but before the manager is placed, so a test can
        // replace the units the module will publish or load a peer first.
        if (arrange) arrange(*ads);
        modules.push_back(ads);
        sdk_test::PlaceManager(modules);
        Calls().clear();
    }
    bool Logged(const std::string& text) const { return app.LogContains(text); }

    engine::testing::TestApp app;
    RecordingAdsModule* ads = nullptr;
};

// The local date and time to the second, worked out apart from the module's own formatting.
std::string IsoLocal(std::int64_t ticks) {
    constexpr std::int64_t kSecondsFromYearOneTo1970 = 62'135'596'800;
    const std::time_t seconds = ticks / engine::DateTime::TicksPerSecond - kSecondsFromYearOneTo1970;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

// Moves the local and the UTC clock by the same amount, negative for backwards, so the offset
// between them stays as it was.
void ShiftWallClock(engine::testing::TestApp& app, double seconds) {
    const auto ticks = static_cast<std::int64_t>(seconds * engine::DateTime::TicksPerSecond);
    app.SetWallClock(engine::DateTime::NowTicks() + ticks, engine::DateTime::UtcNowTicks() + ticks);
}

bool CalledWith(const std::string& prefix) {
    // Searching backwards from position 0 can only match at the start of the text, which makes
    // this a prefix test.
    for (const auto& call : Calls())
        if (call.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(InterstitialRule, ChecksRunInOrderAndTheFirstFailureSaysWhy) {
    struct Case {
        const char* name;
        const char* device;
        std::function<void(RecordingAdsModule&)> arrange;
        bool allowed;
        const char* message;  // none: no refusal message at all
    };
    // Puts the module into the state where pacing refuses, without having to run a show first.
    const auto pacedOut = [](RecordingAdsModule& ads) { ads.ResetInterstitialTime(0); };
    // The cases named "before" with an arrangement make two rules fail at once, and only the
    // message of the earlier one may be logged. That is what pins down the order of the checks.
    const Case cases[] = {
        {"windows before tv", "windows", nullptr, false, kWindows},
        {"tv", "fire-tv", nullptr, false, kTv},
        {"showing before pacing", "android-phone",
         [&](RecordingAdsModule& ads) {
             pacedOut(ads);
             ads.rewarded->SetState(AdDelegateState::Showing);
         },
         false, kAnotherAd},
        {"a combined unit shows while one of its delegates does", "android-phone",
         [](RecordingAdsModule& ads) {
             // Only the second delegate is showing, so a combined unit that looked at its first
             // delegate alone would wrongly allow the ad.
             auto busy = std::make_shared<RecordingAdUnit>("start");
             busy->SetState(AdDelegateState::Showing);
             ads.interstitialToPublish =
                 std::make_shared<CombiningAdUnit>(std::vector{std::make_shared<RecordingAdUnit>("default"), busy});
         },
         false, kAnotherAd},
        {"pacing before peer", "android-phone",
         [&](RecordingAdsModule& ads) {
             pacedOut(ads);
             LoadRecordingPeer();
         },
         false, kPaced},
        {"active peer", "android-phone", [](RecordingAdsModule&) { LoadRecordingPeer(); }, false, kPeer},
        {"the game's veto writes nothing", "android-phone",
         [](RecordingAdsModule&) { Ads_Core::SetCanShowInterstitialAd_Delegate([] { return false; }); }, false,
         nullptr},
        {"all clear", "android-phone", nullptr, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdsRun run(c.device, nlohmann::json::object(), c.arrange);
        EXPECT_EQ(Ads_Core::CanShowInterstitial(), c.allowed);
        // This compares pointers, not text. It works because the table and this list use the same
        // constants, and a null message equals none of them, so those cases require that no
        // refusal at all was logged.
        for (const char* message : {kNotInitialized, kWindows, kTv, kAnotherAd, kPaced, kPeer})
            EXPECT_EQ(run.Logged(message), c.message == message) << message;
    }
}

TEST(InterstitialShow, PacedFromTheEndOfTheLastShowByTheRemoteOrAuthoredInterval) {
    struct Case {
        const char* name;
        nlohmann::json remote;
        int interval;
    };
    const Case cases[] = {{"authored default", nlohmann::json::object(), 30},
                          {"remote value before the first show", {{"interstitial_time_interval", 60}}, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdsRun run("android-phone", c.remote);
        int after = 0;
        std::int64_t endTicks = 0;
        Ads_Core::ShowInterstitial([&] {
            ++after;
            // Taken inside the callback, since the interval is counted from the end of the show
            // and not from the request.
            endTicks = engine::DateTime::NowTicks();
        });
        // The first one of the run shows at once, under the overlay.
        EXPECT_EQ(run.ads->interstitial->shows, 1);
        EXPECT_TRUE(CalledWith("Analytics.LogEvent Interstitial_Ads"));
        ASSERT_NE(AsyncOperationUI::ui(), nullptr);
        // Eight seconds pass with the ad still open, so a wait with a shorter time limit would
        // show up as an early callback.
        run.app.Seconds(8);
        EXPECT_EQ(after, 0) << "the wait lasts as long as the ad";
        run.ads->interstitial->Close();
        run.app.Frames(2);
        ASSERT_EQ(after, 1);
        EXPECT_EQ(run.ads->interstitialTimeInterval, c.interval);

        run.app.Seconds(10);
        int refused = 0;
        Ads_Core::ShowInterstitial([&] { ++refused; });
        EXPECT_EQ(refused, 1) << "a refusal calls back during the request";
        EXPECT_EQ(run.ads->interstitial->shows, 1);
        // The log names the moment at which ads are allowed again. A show that ended at 12:00:00
        // with an interval of 30 gives 12:00:30.
        EXPECT_TRUE(run.Logged(kPaced + IsoLocal(endTicks + c.interval * engine::DateTime::TicksPerSecond)));

        // Ten seconds have already passed, so with an interval of 30 these 19 bring the total to
        // about 29, still too early. The next second and one spare frame complete the interval.
        // The refused request above must not have restarted it.
        run.app.Seconds(c.interval - 11);
        EXPECT_FALSE(Ads_Core::CanShowInterstitial());
        run.app.Seconds(1);
        run.app.Frames(1);
        Ads_Core::ShowInterstitial();
        EXPECT_EQ(run.ads->interstitial->shows, 2);
    }
}

TEST(InterstitialShow, PacingFollowsTheRealTimeClockNotTheWallClock) {
    AdsRun run("android-phone");
    // The frames after the close let the waiting routine notice it and start the pacing before the
    // next step.
    const auto showAndClose = [&] {
        Ads_Core::ShowInterstitial();
        run.ads->interstitial->Close();
        run.app.Frames(2);
    };
    showAndClose();
    // If pacing used the wall clock, going back an hour would keep interstitials blocked for that
    // hour as well as the 30 seconds.
    ShiftWallClock(run.app, -3600);  // the clock set back, or the end of daylight saving
    run.app.Seconds(30);
    run.app.Frames(1);
    EXPECT_TRUE(Ads_Core::CanShowInterstitial());
    showAndClose();
    ASSERT_EQ(run.ads->interstitial->shows, 2);
    // The opposite case: by the wall clock over an hour has passed since the last show, yet only
    // 10 seconds really have, so the ad must still be refused.
    ShiftWallClock(run.app, 3600);
    run.app.Seconds(10);
    EXPECT_FALSE(Ads_Core::CanShowInterstitial());
}

TEST(InterstitialShow, NotReadyIsNoShowAndLeavesThePacingTimer) {
    AdsRun run("android-phone");
    run.ads->interstitial->ready = false;
    int after = 0;
    // The callback runs although nothing was shown, so a game that waits for it can carry on.
    Ads_Core::ShowInterstitial([&] { ++after; });
    EXPECT_EQ(after, 1);
    EXPECT_EQ(run.ads->interstitial->shows, 0);
    EXPECT_FALSE(CalledWith("Analytics.LogEvent Interstitial_Ads"));
    run.ads->interstitial->ready = true;
    // Had the failed attempt started the timer, this would be refused for the next 30 seconds.
    EXPECT_TRUE(Ads_Core::CanShowInterstitial());
}

TEST(RewardedShow, CallsBackOnceWithTheNetworksFlagAndResumesVideoAds) {
    struct Case {
        const char* name;
        bool ready;
        std::optional<bool> watched;  // none: never shown, so never closed
        std::vector<bool> callbacks;
    };
    const Case cases[] = {{"watched to the end", true, true, {true}},
                          {"closed early", true, false, {false}},
                          {"not ready: no callback and video ads stay closed", false, std::nullopt, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No interstitial rule applies to rewarded videos, not even the TV one.
        AdsRun run("fire-tv");
        // On a TV this registration itself starts a video ad at Shop. The list is then cleared so
        // that the first recorded call belongs to the rewarded request.
        TarvoManager::RegisterSceneLocation("Shop");
        Calls().clear();
        run.ads->rewarded->ready = c.ready;
        std::vector<bool> callbacks;
        Ads_Core::ShowRewarded([&](bool watched) { callbacks.push_back(watched); });
        // Video ads are closed during the request, and this happens even when the rewarded unit
        // turns out not to be ready.
        EXPECT_EQ(Calls().front(), "VastAds.CloseAd");
        if (c.watched) {
            run.app.Frames(3);
            EXPECT_TRUE(callbacks.empty());
            run.ads->rewarded->Close(*c.watched);
        }
        run.app.Frames(2);
        EXPECT_EQ(callbacks, c.callbacks);
        // Both sides are truth values: after a real show the last call must reopen the video ad at
        // the current location, and without one it must not.
        EXPECT_EQ(Calls().back() == "VastAds.ShowAd Shop", c.ready) << "resumed";
        EXPECT_TRUE(Tarvo::Core::Ads::AdDelegate::OnAdFinished().Empty()) << "subscribed for one show only";
    }
}

// An interstitial's finish would otherwise reach the rewarded caller too.
TEST(RewardedShow, RefusedWhileAnotherAdIsOnScreen) {
    AdsRun run("android-phone");
    Ads_Core::ShowInterstitial();
    std::vector<bool> callbacks;
    Ads_Core::ShowRewarded([&](bool watched) { callbacks.push_back(watched); });
    // The refusal is reported as false during the request. Closing the interstitial below must not
    // add a second answer.
    EXPECT_EQ(callbacks, std::vector<bool>{false});
    EXPECT_TRUE(run.Logged(kAnotherAd));
    EXPECT_EQ(run.ads->rewarded->shows, 0);
    run.ads->interstitial->Close();
    run.app.Frames(2);
    EXPECT_EQ(callbacks, std::vector<bool>{false});
}

TEST(AdUnitGates, SwitchedOffUnitsStayAbsent) {
    AdsRun run("android-phone",
               {{"enable_interstitial_ads", false}, {"enable_rewarded_ads", false}, {"enable_banner_ads", false}});
    // A unit switched off remotely is null rather than present and idle, so requests for it are
    // refused like those made before the module is initialized, and callers still get their
    // callbacks.
    EXPECT_EQ(RecordingAdsModule::Interstitial(), nullptr);
    EXPECT_EQ(RecordingAdsModule::RewardedAd(), nullptr);
    EXPECT_EQ(RecordingAdsModule::Banner(), nullptr);
    int after = 0;
    Ads_Core::ShowInterstitial([&] { ++after; });
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(run.Logged(kNotInitialized));
    std::vector<bool> callbacks;
    Ads_Core::ShowRewarded([&](bool watched) { callbacks.push_back(watched); });
    EXPECT_EQ(callbacks, std::vector<bool>{false});
    EXPECT_FALSE(run.ads->CanShowBanner());
    EXPECT_TRUE(run.Logged("Banner Ads not initialized yet"));
}

TEST(BannerPlacement, FollowsTheSceneLocation) {
    AdsRun run("android-phone");
    // A reference to the record that the arena banner below also writes to, so the order of calls
    // across both banners can be checked.
    auto& shown = run.ads->bannerRecord;
    TarvoManager::RegisterSceneLocation("MainMenu");
    Ads_Core::RegisterBannerSceneLocation("Shop", BannerDelegate::Position::TopCenter);
    EXPECT_TRUE(shown.empty()) << "another location changes nothing visible";
    TarvoManager::RegisterSceneLocation("Shop");
    EXPECT_EQ(shown, std::vector<std::string>{"Show default at 1"});

    auto arena = std::make_shared<RecordingBanner>("arena", shown);
    // Passing a banner makes this location use it. Locations registered without one use the
    // default banner.
    Ads_Core::RegisterBannerSceneLocation("Arena", BannerDelegate::Position::BottomCenter, arena);
    TarvoManager::RegisterSceneLocation("Arena");
    // The old banner is hidden before the new one is shown. The numbers are positions: 1 is
    // TopCenter, 5 is BottomCenter and 8, used further down, is TopLeft.
    EXPECT_EQ(shown, (std::vector<std::string>{"Show default at 1", "Hide default", "Show arena at 5"}));

    shown.clear();
    TarvoManager::RegisterSceneLocation("Credits");
    EXPECT_EQ(shown, std::vector<std::string>{"Hide arena"}) << "no entry: hidden, nothing replaces it";
    EXPECT_EQ(BannerDelegate::ActiveBanner(), nullptr);
    Ads_Core::RegisterBannerSceneLocation("Credits", BannerDelegate::Position::TopLeft);
    EXPECT_EQ(shown.back(), "Show default at 8") << "the current location applies at once";
}

TEST(BannerPlacement, NoBannerOnTv) {
    AdsRun run("fire-tv");
    Ads_Core::RegisterBannerSceneLocation("Shop", BannerDelegate::Position::TopCenter);
    // The location has an entry that would show a banner on a phone, so the empty record comes
    // from the device check.
    TarvoManager::RegisterSceneLocation("Shop");
    EXPECT_TRUE(run.ads->bannerRecord.empty());
    EXPECT_TRUE(run.Logged(kTv));
}

TEST(VideoAdsGate, ShowsOnTvUnlessAPeerIsExcludedByTheRemoteSwitch) {
    struct Case {
        const char* name;
        const char* device;
        bool peer;
        // None leaves the switch out of the remote values, which is different from false: a peer
        // still gets video ads unless the switch is explicitly off.
        std::optional<bool> showToPeers;
        const char* call;
    };
    const Case cases[] = {
        {"phone", "android-phone", false, std::nullopt, "VastAds.CloseAd"},
        {"peer with the switch off", "fire-tv", true, false, "VastAds.CloseAd"},
        {"peer, no switch", "fire-tv", true, std::nullopt, "VastAds.ShowAd Arena"},
        {"peer with the switch on", "fire-tv", true, true, "VastAds.ShowAd Arena"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json remote = nlohmann::json::object();
        if (c.showToPeers) remote["show_vfrads_for_brightdata_peers"] = *c.showToPeers;
        AdsRun run(c.device, remote, [&](RecordingAdsModule&) {
            if (c.peer) LoadRecordingPeer();
        });
        TarvoManager::RegisterSceneLocation("Arena");
        // Comparing the whole list also proves that a location change leads to exactly one call.
        EXPECT_EQ(Calls(), std::vector<std::string>{c.call});
        // Promotions give way exactly where a video ad is shown. Building a std::string makes this
        // compare the text and not the two pointers.
        EXPECT_EQ(VastAds_Core::ShouldDisablePromos("Arena"), c.call != std::string("VastAds.CloseAd"));
    }
}

TEST(AdsInspector, OperationsKeepTheirAnswerForPrint) {
    AdsRun run("android-phone");
    Ads_Core::RegisterWithInspector(*TarvoManager::Instance());
    EXPECT_EQ(engine::Inspector::Read("Ads_Core", "interstitialTimeInterval"), "30");
    EXPECT_EQ(engine::Inspector::Read("Ads_Core", "IsAnyAdShowing"), "false");
    // Changed before the operations run, because the later reads return the answers stored by
    // those calls.
    run.ads->rewarded->ready = false;
    for (const char* operation : {"CanShowInterstitial", "IsInterstitialReady", "IsRewardedAdReady"})
        ASSERT_EQ(engine::Inspector::Call("Ads_Core", operation, std::nullopt), engine::Inspector::CallResult::Ok);
    EXPECT_EQ(engine::Inspector::Read("Ads_Core", "CanShowInterstitial"), "true");
    EXPECT_EQ(engine::Inspector::Read("Ads_Core", "IsInterstitialReady"), "true");
    EXPECT_EQ(engine::Inspector::Read("Ads_Core", "IsRewardedAdReady"), "false");
}
