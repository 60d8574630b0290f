/*
 * Checks which analytics modules receive each static Analytics_Core call, in what order and with
 * what text. Recording fakes append one line per call to the shared Calls() list, and the tests
 * compare that list with the expected lines. Placing the manager starts the analytics module,
 * which reports the launch and starts the session, so tests of later events clear the list first.
 * Calls() can still be read after the app is torn down, which is how the end of the session is
 * observed.
 */
#include "sdk/analytics/analytics_core.hpp"

#include <gtest/gtest.h>

#include "engine/prefs/preference_store.hpp"
#include "engine/testing/test_app.hpp"
#include "sdk/ads/ads_core.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using Tarvo::Core::Modules::Analytics_Core;
using namespace sdk_test;

namespace {

engine::ApplicationOptions Options(const std::string& device = "", bool development = false) {
    engine::ApplicationOptions options;
    options.device = device;
    options.development = development;
    return options;
}

// The analytics module and all four providers on a started manager.
void StartWithProviders() {
    RegisterFakeTypes();
    auto* analytics = LoadModule("RecordingAnalytics", "Analytics");
    // The placing order differs on purpose from the order in which events are passed on,
    // AppsFlyer, Firebase, Kochava and then GameAnalytics, so the fan-out test proves that
    // placement does not decide it.
    PlaceManager({LoadModule("RecordingGameAnalytics", "GameAnalytics"), LoadModule("RecordingKochava", "Kochava"),
                  analytics, LoadModule("RecordingFirebase", "Firebase"),
                  LoadModule("RecordingAppsFlyer", "AppsFlyer")});
    // Drops the launch and session lines recorded while the manager was placed.
    Calls().clear();
}

}  // namespace

TEST(AnalyticsStartUp, FirstLaunchIsReportedOnceThenTheSessionStarts) {
    engine::testing::TestApp app(Options("android-phone"));
    RegisterFakeTypes();
    PlaceManager({LoadModule("RecordingAnalytics", "Analytics")});
    // A fresh app has no stored launch count, so the launch is reported as the first, ahead of the
    // session event. The session event also carries the device model.
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "Analytics.LogEvent FirstLaunch platform=Mobile",
                           "Analytics.LogTimedEvent GameSessionTime platform=Mobile device=galaxy s21 5g",
                       }));
    // The label is logged even though no GameAnalytics module was placed.
    EXPECT_TRUE(app.LogContains("GameAnalytics "));
}

TEST(AnalyticsStartUp, LaterLaunchOnlyStartsTheSessionAndQuitEndsIt) {
    // Declared outside the inner block so that the directory outlives the app, which is destroyed
    // at the end of that block.
    engine::testing::TempDirectory data;
    engine::ApplicationOptions options = Options("fire-tv");
    options.dataDirectory = data.path();
    {
        engine::testing::TestApp app(options);
        RegisterFakeTypes();
        // Has to be stored before the manager is placed, because the launch is judged during
        // placement. A count of 4 means this is not the first launch, so FirstLaunch is missing
        // below.
        engine::PlayerPrefs::SetInt("tarvo_LaunchCount", 4);
        PlaceManager({LoadModule("RecordingAnalytics", "Analytics")});
        EXPECT_EQ(Calls(), (std::vector<std::string>{
                               "Analytics.LogTimedEvent GameSessionTime platform=TV device=amazon fire tv stick 4k"}));
        // Cleared so that only what the shutdown records is left for the check after the block.
        Calls().clear();
    }
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Analytics.EndTimedEvent GameSessionTime"}));
}

TEST(AnalyticsFanOut, InstanceFirstThenEachProviderInOrder) {
    engine::testing::TestApp app;
    StartWithProviders();
    Analytics_Core::Log("Interstitial_Ads");
    // A failed level goes out under the name GameOver. After the five event lines GameAnalytics
    // gets one more, a progression call with the key and level as separate values, which makes
    // eleven lines in all.
    Analytics_Core::LevelFailed({"OnLevelFail", "3"});
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "Analytics.LogEvent Interstitial_Ads",
                           "AppsFlyer.LogEvent Interstitial_Ads",
                           "Firebase.LogEvent Interstitial_Ads",
                           "Kochava.LogEvent Interstitial_Ads",
                           "GameAnalytics.LogEvent Interstitial_Ads",
                           "Analytics.LogEvent GameOver OnLevelFail=3",
                           "AppsFlyer.LogEvent GameOver OnLevelFail=3",
                           "Firebase.LogEvent GameOver OnLevelFail=3",
                           "Kochava.LogEvent GameOver OnLevelFail=3",
                           "GameAnalytics.LogEvent GameOver OnLevelFail=3",
                           "GameAnalytics.LogLevelProgression GameOver OnLevelFail 3",
                       }));
}

// A level event without its level number is a caller's mistake; it stops the run in
// every build type, release included.
TEST(AnalyticsCatalogueDeathTest, ALevelEventWithoutItsLevelNumberStopsTheRun) {
    // The statement runs in a child process, so the app and its modules are built inside it and
    // their end does not touch the other tests. The text is matched against what the child writes
    // to its error output.
    EXPECT_DEATH(
        {
            engine::testing::TestApp app;
            RegisterFakeTypes();
            PlaceManager({LoadModule("RecordingAnalytics", "Analytics"), LoadModule("RecordingGameAnalytics", "GA")});
            Analytics_Core::LevelStart({"level"});
        },
        "level events take a key and a level number");
}

TEST(AnalyticsCatalogue, EachOperationBuildsItsEvent) {
    engine::testing::TestApp app;
    RegisterFakeTypes();
    PlaceManager({LoadModule("RecordingAnalytics", "Analytics"), LoadModule("RecordingGameAnalytics", "GA")});
    Calls().clear();
    // The flag is static and may be left over from an earlier test; clearing it makes the check
    // below prove that LevelStart sets it.
    Tarvo::Core::Modules::Ads_Core::SetLevelStartedOnce(false);

    Analytics_Core::LevelStart({"level", "2"});
    EXPECT_TRUE(Tarvo::Core::Modules::Ads_Core::LevelStartedOnce());
    Analytics_Core::LevelFinish({"level", "1"});
    Analytics_Core::InterstitialShown("Chartboost");
    Analytics_Core::RewardedShown("Chartboost");
    Analytics_Core::PromoVideoClicked("MainMenu", "com.tarvo.other");
    Analytics_Core::PromoVideoStatus("com.tarvo.other");
    Analytics_Core::PromoInitializationStatus("ok");
    Analytics_Core::NetworkResponseStatus("https://x.test/a", "Success", "200");
    Analytics_Core::LogResourceEvent("Sink", "coins", 500, "hero", "ninja");

    const std::vector<std::string> analytics(Calls().begin(), Calls().end());
    // The progression call is given "start" for LevelStart but the event's own name for
    // LevelFinish. The resource event goes to GA alone, with no line for the analytics instance.
    EXPECT_EQ(analytics, (std::vector<std::string>{
                             "Analytics.LogEvent LevelStart level=2",
                             "GA.LogEvent LevelStart level=2",
                             "GA.LogLevelProgression start level 2",
                             "Analytics.LogEvent LevelFinish level=1",
                             "GA.LogEvent LevelFinish level=1",
                             "GA.LogLevelProgression LevelFinish level 1",
                             "Analytics.LogEvent InterstitialShown AdNetwork=Chartboost",
                             "GA.LogEvent InterstitialShown AdNetwork=Chartboost",
                             "Analytics.LogEvent RewardedShown AdNetwork=Chartboost",
                             "GA.LogEvent RewardedShown AdNetwork=Chartboost",
                             "Analytics.LogEvent PromoVideoClicked location=MainMenu package=com.tarvo.other",
                             "GA.LogEvent PromoVideoClicked location=MainMenu package=com.tarvo.other",
                             "Analytics.LogEvent PromoVideoStatus package=com.tarvo.other",
                             "GA.LogEvent PromoVideoStatus package=com.tarvo.other",
                             "Analytics.LogEvent PromoInitializationstatus status=ok",
                             "GA.LogEvent PromoInitializationstatus status=ok",
                             "Analytics.LogEvent NetworkResponseStatus url=https://x.test/a response_status=Success "
                             "response_code=200",
                             "GA.LogEvent NetworkResponseStatus url=https://x.test/a response_status=Success "
                             "response_code=200",
                             "GA.LogResourceEvent Sink coins 500 hero ninja",
                         }));
    EXPECT_TRUE(app.LogContains("GameAnalytics GA (RecordingGameAnalytics)"));
}

TEST(AnalyticsTimed, ReleaseBuildSendsTimedEventsToTheInstanceOnly) {
    engine::testing::TestApp app;
    StartWithProviders();
    // Four providers are running, so their absence from the expected list shows that timed events
    // are not passed on to them.
    Analytics_Core::LogTimed("Boss", {"level", "5"});
    Analytics_Core::EndTimed("Boss");
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Analytics.LogTimedEvent Boss level=5", "Analytics.EndTimedEvent Boss"}));
}

TEST(AnalyticsTimed, DevelopmentBuildOnlyLogsButTheSessionIsStillTimed) {
    engine::testing::TempDirectory data;
    auto options = Options("", true);
    options.dataDirectory = data.path();
    {
        engine::testing::TestApp app(options);
        StartWithProviders();
        Analytics_Core::LogTimed("Boss", {"level", "5", "hero", "ninja"});
        Analytics_Core::EndTimed("Boss");
        // The development build writes the timed event to the log, its parameters joined by
        // commas, and sends nothing to the modules.
        EXPECT_TRUE(Calls().empty());
        EXPECT_TRUE(app.LogContains("Analytics Timed Event : Boss, level, 5, hero, ninja"));
        EXPECT_TRUE(app.LogContains("Analytics Timed Event End : Boss"));
        // The session event does not follow that rule: it is sent to the instance in a development
        // build too.
        Analytics_Core::GameSessionTime(true);
        EXPECT_EQ(Calls().size(), 1u);
    }
    // The list still holds the session start from above, so just the last line, added as the app
    // shut down, is compared.
    EXPECT_EQ(Calls().back(), "Analytics.EndTimedEvent GameSessionTime");
}

TEST(AnalyticsWithoutInstance, EveryOperationIsANoOp) {
    engine::testing::TestApp app;
    RegisterFakeTypes();
    // A provider is present but no analytics instance. The empty list at the end therefore proves
    // that events reach providers only by way of the instance.
    PlaceManager({LoadModule("RecordingGameAnalytics", "GA")});
    Analytics_Core::FirstLaunch();
    Analytics_Core::Log("A");
    Analytics_Core::LogTimed("B", {});
    Analytics_Core::EndTimed("B");
    Analytics_Core::GameSessionTime(false);
    Analytics_Core::LevelFailed({"OnLevelFail", "1"});
    Analytics_Core::LogResourceEvent("Source", "coins", 1, "t", "i");
    EXPECT_EQ(Analytics_Core::Instance(), nullptr);
    EXPECT_TRUE(Calls().empty());
}
