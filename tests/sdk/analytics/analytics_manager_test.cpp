#include "sdk/analytics/manager/analytics_manager.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/analytics/analytics.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/testing/test_app.hpp"
#include "platform/flurry/flurry.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "tests/sdk/sdk_test_support.hpp"

namespace {

using nlohmann::json;
using platform::flurry::Flurry;
using Tarvo::Analytics::AnalyticsManager;
using Tarvo::Core::Modules::Analytics_Core;

struct Build {
    std::string device = "android-phone";
    std::string platform = "Google_PlayStore";
    bool development = false;
    json keys = {{"Flurry_Key_Android_GP", "GP-KEY-1234"}};
};

// The game's start-up on a data directory of its own, without a backend: what the
// providers deliver stays in their spools.
class AnalyticsManagerTest : public ::testing::Test {
protected:
    void Start(const Build& build) {
        engine::ApplicationOptions options;
        options.dataDirectory = data.path();
        options.device = build.device;
        options.development = build.development;
        app = std::make_unique<engine::testing::TestApp>(options);
        Tarvo::RegisterSdkContent();
        Tarvo::Analytics::RegisterAnalyticsManagerContent();
        auto* config = sdk_test::LoadModule<Tarvo::CoreConfig>(
            "CoreConfig", "CoreConfig", {{"BackendUrl", ""}, {"platform", build.platform}});
        manager = sdk_test::LoadModule<AnalyticsManager>("AnalyticsManager", "AnalyticsManager", build.keys);
        sdk_test::PlaceManager({config, manager});
    }
    // Quits, keeping what Flurry received; the spools are complete once the application has gone.
    std::vector<std::string> Quit() {
        app->app().RunQuitPath();
        auto calls = Flurry::Calls();
        app.reset();
        return calls;
    }
    // The spooled events of a provider, oldest batch first, as "Name {params} kind".
    std::vector<std::string> Spooled(const char* provider) const {
        std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(data.path() / "analytics" / provider, ignored))
            files.emplace_back(entry.last_write_time(), entry.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> events;
        for (const auto& [written, path] : files) {
            std::ifstream file(path);
            std::string line;
            std::getline(file, line);  // the batch's header
            while (std::getline(file, line)) {
                const json event = json::parse(line);
                events.push_back(event["name"].get<std::string>() + " " + event["params"].dump() + " " +
                                 event["kind"].get<std::string>());
            }
        }
        return events;
    }

    engine::testing::TempDirectory data;
    std::unique_ptr<engine::testing::TestApp> app;
    AnalyticsManager* manager = nullptr;
};

TEST_F(AnalyticsManagerTest, TheSessionReachesFlurryAsATimedEventAndTheEngineServiceTwice) {
    Start({});
    EXPECT_TRUE(manager->flurryDelegate->initialized);
    EXPECT_EQ(engine::Inspector::Read("Flurry", "Initialized"), "true");
    EXPECT_TRUE(manager->engineDelegate->initialized);
    Analytics_Core::LevelFinish({"level", "3"});
    const auto calls = Quit();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "SetVersionName 1.0.0",
                         "Build",
                         "LogEvent FirstLaunch {platform=Mobile}",
                         "LogTimedEvent GameSessionTime {device=galaxy s21 5g, platform=Mobile}",
                         "LogEvent LevelFinish {level=3}",
                         "EndTimedEvent GameSessionTime",
                     }));
    EXPECT_EQ(Spooled("flurry"), (std::vector<std::string>{
                                     R"(FirstLaunch {"platform":"Mobile"} event)",
                                     R"(GameSessionTime {"device":"galaxy s21 5g","platform":"Mobile"} timed)",
                                     R"(LevelFinish {"level":"3"} event)",
                                     R"(GameSessionTime {} end)",
                                 }));
    EXPECT_EQ(Spooled("engine"), (std::vector<std::string>{
                                     R"(FirstLaunch {"platform":"Mobile"} event)",
                                     R"(GameSessionTime {"device":"galaxy s21 5g","platform":"Mobile"} event)",
                                     R"(LevelFinish {"level":"3"} event)",
                                     R"(GameSessionTime {} event)",
                                 }));
}

TEST_F(AnalyticsManagerTest, KeysNeverReachTheLogAndTheFirstRunStoresNoUsageChoice) {
    Start({});
    EXPECT_FALSE(engine::PlayerPrefs::HasKey(engine::Analytics::kEnabledKey));
    Quit();
    engine::testing::TestApp later([&] {
        engine::ApplicationOptions options;
        options.dataDirectory = data.path();
        return options;
    }());
    EXPECT_FALSE(engine::PlayerPrefs::HasKey(engine::Analytics::kEnabledKey));
    for (const auto& line : engine::Debug::Captured()) EXPECT_EQ(line.text.find("GP-KEY-1234"), std::string::npos);
}

// Each store build takes its own key: built with that key alone, unbuilt without it.
TEST_F(AnalyticsManagerTest, EachStoreBuildTakesItsOwnKey) {
    struct Case {
        const char* platform;
        const char* device;
        const char* key;
    };
    const Case cases[] = {
        {"Google_PlayStore", "android-phone", "Flurry_Key_Android_GP"},
        {"Amazon_AppStore", "fire-tv", "Flurry_Key_Android_AMAZON"},
        {"Apple_AppStore", "android-phone", "Flurry_Key_iOS"},
        {"Apple_AppStore", "fire-tv", "Flurry_Key_tvOS"},
        {"Distribution_Portal", "windows", "Flurry_key_UDP"},
    };
    const char* allKeys[] = {"Flurry_Key_Android_GP", "Flurry_Key_Android_AMAZON", "Flurry_Key_iOS",
                             "Flurry_Key_tvOS", "Flurry_key_UDP"};
    for (const auto& [platform, device, key] : cases) {
        for (const bool given : {true, false}) {
            SCOPED_TRACE(std::string(platform) + " on " + device + (given ? " with " : " without ") + key);
            json keys = json::object();
            for (const char* each : allKeys) keys[each] = (std::string(each) == key) == given ? "KEY" : "";
            Start({device, platform, false, keys});
            EXPECT_EQ(Flurry::IsBuilt(), given);
            EXPECT_TRUE(manager->flurryDelegate->initialized);
            Quit();
        }
    }
}

TEST_F(AnalyticsManagerTest, OnlyTheAmazonBuildSetsThePlatformUserPropertyBeforeTheFirstEvent) {
    struct Case {
        const char* platform;
        const char* device;
        const char* property;  // none: not set
    };
    const Case cases[] = {
        {"Amazon_AppStore", "fire-tv", "TV"},
        {"Amazon_AppStore", "android-phone", "Mobile"},
        {"Google_PlayStore", "fire-tv", nullptr},
    };
    for (const auto& [platform, device, property] : cases) {
        SCOPED_TRACE(std::string(platform) + " on " + device);
        Start({device, platform, false, {{"Flurry_Key_Android_GP", "K"}, {"Flurry_Key_Android_AMAZON", "K"}}});
        const auto* value = Flurry::UserProperties::Get("Platform");
        ASSERT_EQ(value != nullptr, property != nullptr);
        // Read before quitting, which frees the properties.
        if (property) {
            EXPECT_EQ(*value, property);
        }
        const auto calls = Quit();
        if (!property) continue;
        EXPECT_EQ(calls.at(2), std::string("UserProperties.Add Platform=") + property);
        EXPECT_EQ(calls.at(3).rfind("Log", 0), 0u);
    }
}

TEST_F(AnalyticsManagerTest, ADevelopmentBuildOrAnEditorNeverBuildsFlurryYetHandsItTheEvents) {
    for (const Build& build : {Build{"android-phone", "Google_PlayStore", true}, Build{"editor"}}) {
        SCOPED_TRACE(build.device + (build.development ? " development" : ""));
        Start(build);
        EXPECT_FALSE(manager->flurryDelegate->initialized);
        EXPECT_EQ(engine::Inspector::Read("Flurry", "Initialized"), "false");
        Analytics_Core::LevelFinish({"level", "1"});
        const auto calls = Quit();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "LogEvent LevelFinish {level=1}"), 1);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Build"), 0);
        std::size_t notices = 0;
        for (const auto& line : engine::Debug::Captured())
            notices += line.text == "Flurry >> no agent was built with an API key: events are not sent";
        EXPECT_EQ(notices, 1u);
        EXPECT_TRUE(Spooled("flurry").empty());
        EXPECT_FALSE(Spooled("engine").empty());
        std::filesystem::remove_all(data.path() / "analytics");
    }
}

TEST_F(AnalyticsManagerTest, ABadlyPairedArrayIsLoggedAndDroppedByBothProviders) {
    Start({});
    EXPECT_NO_THROW(Analytics_Core::Log("OddLength", {"level"}));
    EXPECT_NO_THROW(Analytics_Core::Log("KeyTwice", {"a", "1", "a", "2"}));
    EXPECT_NO_THROW(Analytics_Core::LogTimed("OddTimed", {"x"}));
    std::size_t exceptions = 0;
    for (const auto& line : engine::Debug::Captured())
        exceptions += line.level == engine::LogLevel::Exception &&
                      (line.text.find("has no value") != std::string::npos ||
                       line.text.find("is given twice") != std::string::npos);
    EXPECT_EQ(exceptions, 6u);
    Quit();
    for (const char* provider : {"flurry", "engine"})
        for (const auto& event : Spooled(provider))
            EXPECT_TRUE(event.rfind("FirstLaunch", 0) == 0 || event.rfind("GameSessionTime", 0) == 0) << event;
}

TEST_F(AnalyticsManagerTest, TheEngineServiceFollowsThePlayersChoiceFromTheNextStart) {
    Start({});
    engine::Analytics::SetEnabledSetting(false);
    // Read once at start: this run still shares.
    EXPECT_TRUE(engine::Analytics::enabled());
    Quit();
    std::filesystem::remove_all(data.path() / "analytics");

    Start({});
    EXPECT_FALSE(manager->engineDelegate->initialized);
    EXPECT_TRUE(manager->flurryDelegate->initialized);
    Quit();
    EXPECT_TRUE(Spooled("engine").empty());
    EXPECT_FALSE(Spooled("flurry").empty());
}

}  // namespace
