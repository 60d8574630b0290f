#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/testing/test_app.hpp"
#include "sdk/ads/chartboost/chartboost_content.hpp"
#include "sdk/ads/mediation/mediation_content.hpp"
#include "sdk/analytics/manager/analytics_manager.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/remote/file_remote_config.hpp"
#include "sdk/remote/rc_variable.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using Tarvo::Core::DataManagement::IDataSource;
using Tarvo::Core::DataManagement::KVData;
using Tarvo::Core::Modules::FileRemoteConfig;
using Tarvo::Core::Modules::RemoteConfig_Core;
using Tarvo::RemoteConfiguration::RC_Variable;

namespace {

// A source whose values the test sets, announced when the test says so.
class TestSource final : public RemoteConfig_Core, public IDataSource {
public:
    std::string_view TypeName() const override { return "TestSource"; }
    // Tests write here directly. Variables already created do not notice a change until
    // Announce(true) is called.
    KVData values;
    // The flag has to be set before the trigger, which acts on it: with false the trigger only
    // logs a request, with true it refreshes variables and calls listeners.
    void Announce(bool initialized) {
        SetInitialized(initialized);
        TriggerConfigUpdated();
    }

    // This and the reads below pass straight to KVData, so any conversion between types is its
    // own: an int stored as 45 reads as the string "45".
    bool HasKey(std::string_view key) const override { return values.HasKey(key); }
    bool GetBool(std::string_view key, bool d) const override { return values.GetBool(key, d); }
    std::int32_t GetInt(std::string_view key, std::int32_t d) const override { return values.GetInt(key, d); }
    std::int64_t GetLong(std::string_view key, std::int64_t d) const override { return values.GetLong(key, d); }
    float GetFloat(std::string_view key, float d) const override { return values.GetFloat(key, d); }
    double GetDouble(std::string_view key, double d) const override { return values.GetDouble(key, d); }
    std::string GetString(std::string_view key, std::string_view d) const override { return values.GetString(key, d); }
    std::optional<nlohmann::json> GetJsonNode(std::string_view key, std::string_view d) const override {
        return values.GetJsonNode(key, d);
    }

protected:
    // Runs as part of loading, so the source returned by LoadSource is already the shared
    // instance.
    void OnLoad() override { SetInstance(this); }
};

TestSource* LoadSource() {
    // The type name has to be registered before the load, because the asset's JSON names its class
    // by this string.
    engine::ConfigAssets::RegisterType<TestSource>("TestSource");
    return sdk_test::LoadModule<TestSource>("TestSource", "Remote");
}

// Matches the fragment anywhere in a line and keeps the order of capture. Comparing the whole
// result therefore checks the number and order of lines too, not just that one is present.
std::vector<std::string> LinesWith(const std::string& fragment) {
    std::vector<std::string> lines;
    for (const auto& line : engine::Debug::Captured())
        if (line.text.find(fragment) != std::string::npos) lines.push_back(line.text);
    return lines;
}

}  // namespace

TEST(RemoteVariables, AnswerTheirDefaultWithoutASource) {
    engine::testing::TestApp app;
    auto& banners = RC_Variable<bool>::Get("enable_banner_ads");
    // The default belongs to the call and not to the variable: Value returns its argument until a
    // refresh has stored something.
    EXPECT_TRUE(banners.Value(true));
    EXPECT_FALSE(banners.IsRefreshed());
    EXPECT_EQ(RemoteConfig_Core::Instance(), nullptr);
}

TEST(RemoteVariables, AnAnnouncementRefreshesTheKnownNamesOnly) {
    engine::testing::TestApp app;
    auto* source = LoadSource();
    source->values.SetInt("interstitial_time_interval", 45);
    auto& interval = RC_Variable<std::int32_t>::Get("interstitial_time_interval");
    auto& missing = RC_Variable<std::int32_t>::Get("not_sent");

    // Uninitialised: only the request is logged, nothing changes.
    source->Announce(false);
    // Comparing the full list also proves that no OnConfigUpdated line was written.
    EXPECT_EQ(LinesWith("RemoteConfig >> "), std::vector<std::string>{"RemoteConfig >> RequestUpdate()"});
    EXPECT_EQ(interval.Value(30), 30);

    source->Announce(true);
    EXPECT_TRUE(app.LogContains("RemoteConfig >> OnConfigUpdated"));
    EXPECT_EQ(interval.Value(30), 45);
    // A single line, although two variables exist: a name the source does not have is skipped
    // without a log entry and keeps answering its default.
    EXPECT_EQ(LinesWith("Refreshed RC"), std::vector<std::string>{"Refreshed RC : interstitial_time_interval = 45"});
    EXPECT_EQ(missing.Value(7), 7);
    EXPECT_FALSE(missing.IsRefreshed());

    // Created after the announcement: filled by its registration. One variable per name and type.
    auto& asText = RC_Variable<std::string>::Get("interstitial_time_interval");
    EXPECT_EQ(asText.Value("none"), "45");
    EXPECT_EQ(&RC_Variable<std::int32_t>::Get("interstitial_time_interval"), &interval);
    // The two variables have unrelated types, so their addresses can be compared only as void
    // pointers.
    EXPECT_NE(static_cast<const void*>(&asText), static_cast<const void*>(&interval));
}

TEST(RemoteVariables, EachValueTypeUsesItsOwnRead) {
    engine::testing::TestApp app;
    auto* source = LoadSource();
    source->values.SetInt("i", -12);
    source->values.SetBool("b", true);
    source->values.SetString("s", "text");
    source->values.SetDouble("d", 0.1);
    source->values.SetFloat("f", 2.5f);
    // Beyond the 32-bit limit of 2,147,483,647, so a read that went through a 32-bit integer would
    // not give it back.
    source->values.SetLong("l", 5'000'000'000);
    source->values.SetJsonNode("j", R"({"a":[1,2]})");
    // The text is stored as it is; that it is not valid JSON shows only when it is read as a node.
    source->values.SetJsonNode("broken", "{");
    // Announced before any variable is asked for, so each one below is filled when Get registers
    // it and not by the announcement.
    source->Announce(true);

    EXPECT_EQ(RC_Variable<std::int32_t>::Get("i").Value(0), -12);
    EXPECT_TRUE(RC_Variable<bool>::Get("b").Value(false));
    EXPECT_EQ(RC_Variable<std::string>::Get("s").Value(""), "text");
    EXPECT_EQ(RC_Variable<double>::Get("d").Value(0), 0.1);
    EXPECT_EQ(RC_Variable<float>::Get("f").Value(0), 2.5f);
    EXPECT_EQ(RC_Variable<std::int64_t>::Get("l").Value(0), 5'000'000'000);
    EXPECT_EQ(RC_Variable<nlohmann::json>::Get("j").Value({}), nlohmann::json::parse(R"({"a":[1,2]})"));
    // A JSON read that gives nothing stores nothing.
    auto& broken = RC_Variable<nlohmann::json>::Get("broken");
    EXPECT_FALSE(broken.IsRefreshed());
    EXPECT_EQ(broken.Value(nlohmann::json("fallback")), nlohmann::json("fallback"));
    // The lines follow the order of the Get calls above, not the order in which values were set.
    // There are seven lines for eight variables, since "broken" stored nothing.
    EXPECT_EQ(LinesWith("Refreshed RC"),
              (std::vector<std::string>{"Refreshed RC : i = -12", "Refreshed RC : b = True", "Refreshed RC : s = text",
                                        "Refreshed RC : d = 0.1", "Refreshed RC : f = 2.5",
                                        "Refreshed RC : l = 5000000000", R"(Refreshed RC : j = {"a":[1,2]})"}));
}

TEST(RemoteConfigListeners, AThrowingListenerIsLoggedAndTheOthersStillRun) {
    engine::testing::TestApp app;
    auto* source = LoadSource();
    std::vector<std::string> calls;
    // Dropping the returned handle does not end the subscription: this listener is called again on
    // the second announcement.
    RemoteConfig_Core::RegisterConfigUpdateListener([&](const IDataSource&) { calls.push_back("first"); });
    RemoteConfig_Core::RegisterConfigUpdateListener([](const IDataSource&) { throw std::runtime_error("bad"); });
    const auto third =
        RemoteConfig_Core::RegisterConfigUpdateListener([&](const IDataSource&) { calls.push_back("third"); });
    EXPECT_TRUE(calls.empty());  // nothing available yet

    source->Announce(true);
    // The throwing listener stands between these two, so "third" shows that the round went on
    // after the exception.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    EXPECT_TRUE(app.LogContains("bad"));

    // Values available: a new listener hears them at once; an unsubscribed one no more.
    RemoteConfig_Core::RegisterConfigUpdateListener([&](const IDataSource& s) {
        // TestSource has two bases, and its IDataSource part may lie at another address than the
        // object itself, so both sides are compared as IDataSource pointers.
        calls.push_back(&s == static_cast<const IDataSource*>(source) ? "late, same source" : "late, other");
    });
    RemoteConfig_Core::UnsubscribeConfigUpdated(third);
    source->Announce(true);
    // The first two entries come from the first announcement, the third from registering while
    // values were available. The second announcement adds "first" and the late listener; the
    // unsubscribed one is silent and the throwing one records nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third", "late, same source", "first", "late, same source"}));
}

// Starts the SDK manager from its template with a file source reading `file`.
void StartWithFile(const std::filesystem::path& file) {
    Tarvo::RegisterSdkContent();
    // The ads module the manager's template lists with its network, and the analytics module.
    Tarvo::Ads::CB::RegisterChartboostContent();
    Tarvo::Ads::RegisterMediationContent();
    Tarvo::Analytics::RegisterAnalyticsManagerContent();
    FileRemoteConfig::UseFile(file);
    ASSERT_NE(Tarvo::TarvoManager::Instance(), nullptr);
}

TEST(FileRemoteSource, LoadsAtStartUpAndAgainOnReload) {
    engine::testing::TestApp app;
    const auto file = app.dataDirectory() / "remote.json";
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // the manager reads them.
    std::ofstream(file) << R"({"interstitial_time_interval": 45, "enable_banner_ads": false, "unset": null})";
    StartWithFile(file);
    EXPECT_TRUE(app.LogContains("RemoteConfig >> OnConfigUpdated"));
    EXPECT_TRUE(RemoteConfig_Core::IsInitialized());
    EXPECT_EQ(RC_Variable<std::int32_t>::Get("interstitial_time_interval").Value(30), 45);
    EXPECT_FALSE(RC_Variable<bool>::Get("enable_banner_ads").Value(true));
    // A null in the file counts as no value: the variable is left unrefreshed, as if the key were
    // absent.
    EXPECT_FALSE(RC_Variable<std::int32_t>::Get("unset").IsRefreshed());

    // Opening the stream truncates the file, so the new contents replace the old ones completely
    // and enable_banner_ads is gone from it.
    std::ofstream(file) << R"({"interstitial_time_interval": 60})";
    ASSERT_EQ(engine::Inspector::Call("FileRemoteConfig", "Reload", std::nullopt), engine::Inspector::CallResult::Ok);
    EXPECT_EQ(RC_Variable<std::int32_t>::Get("interstitial_time_interval").Value(30), 60);
    // A key the new file lacks keeps what it had.
    EXPECT_FALSE(RC_Variable<bool>::Get("enable_banner_ads").Value(true));

    // A reload that fails keeps the values read before.
    std::ofstream(file) << "{broken";
    engine::Inspector::Call("FileRemoteConfig", "Reload", std::nullopt);
    EXPECT_EQ(RC_Variable<std::int32_t>::Get("interstitial_time_interval").Value(30), 60);
}

// A module reading a switch in its own start (the single-network ads module reads the ad
// switches there) must already see the file's values, whatever its place in the list.
TEST(FileRemoteSource, TheValuesAreInForceBeforeAnyModuleStarts) {
    engine::testing::TestApp app;
    const auto file = app.dataDirectory() / "remote.json";
    std::ofstream(file) << R"({"enable_interstitial_ads": false})";
    Tarvo::RegisterSdkContent();
    FileRemoteConfig::UseFile(file);
    EXPECT_FALSE(RC_Variable<bool>::Get("enable_interstitial_ads").Value(true));
    EXPECT_FALSE(app.LogContains("Initializing module safely"));  // no module has started yet
}

TEST(FileRemoteSource, AnUnreadableFileIsOneErrorAndLeavesEveryDefault) {
    for (const char* contents : {"{broken", "[1, 2]", "(missing)"}) {
        engine::testing::TestApp app;
        const auto file = app.dataDirectory() / "remote.json";
        if (std::string_view(contents) != "(missing)") std::ofstream(file) << contents;
        StartWithFile(file);
        std::vector<std::string> errors;
        // Off Android the backend form's time-zone lookup logs its own errors.
        for (const auto& line : engine::Debug::Captured())
            if (line.level >= engine::LogLevel::Warning && !line.text.starts_with("AndroidBridge >> "))
                errors.push_back(line.text);
        ASSERT_EQ(errors.size(), 1u) << contents << ": " << (errors.empty() ? "" : errors.back());
        EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
        EXPECT_FALSE(RemoteConfig_Core::IsInitialized());
        EXPECT_EQ(RC_Variable<std::int32_t>::Get("interstitial_time_interval").Value(30), 30);
        EXPECT_FALSE(app.LogContains("OnConfigUpdated"));
    }
}

TEST(FileRemoteSource, WithoutTheOptionThereIsNoSource) {
    engine::testing::TestApp app;
    Tarvo::RegisterSdkContent();
    ASSERT_NE(Tarvo::TarvoManager::Instance(), nullptr);
    EXPECT_EQ(RemoteConfig_Core::Instance(), nullptr);
    // Without a call to UseFile not even the type is known to the inspector, so the feature leaves
    // no trace beyond the absent instance.
    EXPECT_FALSE(engine::Inspector::HasType("FileRemoteConfig"));
    EXPECT_FALSE(app.LogContains("RemoteConfig"));
}
