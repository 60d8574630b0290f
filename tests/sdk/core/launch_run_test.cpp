// Whole runs of the SDK start-up, each in a process of its own on a shared data directory,
// so a second launch is a real restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/testing/child_process.hpp"
#include "engine/testing/test_app.hpp"
#include "sdk/core/player_info.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/utils/player_prefs_x.hpp"

namespace {

// These variables carry the settings from RunOnce to the child. Data and report must both be set
// for the run step to do anything; the device may be missing.
constexpr const char* kDataVariable = "HEXA_SDK_RUN_DATA";
constexpr const char* kDeviceVariable = "HEXA_SDK_RUN_DEVICE";
constexpr const char* kReportVariable = "HEXA_SDK_RUN_REPORT";

// Runs this test binary's run step in a child process and returns what it reported.
nlohmann::json RunOnce(const std::filesystem::path& data, const std::string& device) {
    // The report lies beside the data directory, not in it: for ".../data" it is
    // ".../data-report.json". Runs on different directories under one root therefore do not
    // overwrite each other's report.
    const auto report = data.parent_path() / (data.filename().string() + "-report.json");
    engine::testing::ChildOptions options;
    options.environment = {
        {kDataVariable, data.string()}, {kDeviceVariable, device}, {kReportVariable, report.string()}};
    // The link /proc/self/exe leads to the running binary, which ties this to Linux. The filter
    // picks the one run step, and the extra flag is needed because gtest skips tests named
    // DISABLED_ by default.
    const auto run = engine::testing::RunChild(
        std::filesystem::read_symlink("/proc/self/exe"),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=SdkRun.DISABLED_Launch"}, options);
    EXPECT_TRUE(run.Succeeded()) << run.Summary() << "\n" << run.out << run.err;
    std::ifstream in(report);
    // Parsing without exceptions turns a missing or broken report into a discarded value. That
    // fails the expectation below, and the caller gets an empty object on which value() falls back
    // to its default.
    auto json = nlohmann::json::parse(in, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << "no report from the run";
    std::filesystem::remove(report);
    return json.is_discarded() ? nlohmann::json::object() : json;
}

// What the preferences hold after a run, with the times in ticks.
struct Record {
    std::int32_t count;
    std::int64_t first, last, current;
    bool allEntries;
};

// Opens the same data directory in this process after the child has ended. It reads without
// calling UpdateData, since that would count as a launch and spoil the next comparison.
Record ReadRecord(const std::filesystem::path& data) {
    engine::ApplicationOptions options;
    options.dataDirectory = data;
    engine::testing::TestApp app(options);
    using Tarvo::Core::PlayerInfo;
    using Tarvo::Core::Utils::PlayerPrefsX;
    // Each time is stored as two entries, a low and a high half, so one missing half among the six
    // makes this false.
    bool allEntries = true;
    for (auto key :
         {PlayerInfo::key_FirstLaunchTime, PlayerInfo::key_LastLaunchTime, PlayerInfo::key_CurrentLaunchTime})
        allEntries = allEntries && engine::PlayerPrefs::HasKey(PlayerPrefsX::LowBitsKey(key)) &&
                     engine::PlayerPrefs::HasKey(PlayerPrefsX::HighBitsKey(key));
    return {PlayerInfo::LaunchCount(), PlayerInfo::FirstLaunch().Ticks, PlayerInfo::LastLaunch().Ticks,
            PlayerInfo::CurrentLaunch().Ticks, allEntries};
}

}  // namespace

// The run step itself: skipped unless started by RunOnce.
TEST(SdkRun, DISABLED_Launch) {
    const char* data = std::getenv(kDataVariable);
    const char* report = std::getenv(kReportVariable);
    if (!data || !report) GTEST_SKIP() << "started only by the launch tests";
    nlohmann::json out;
    {
        engine::ApplicationOptions options;
        options.dataDirectory = data;
        if (const char* device = std::getenv(kDeviceVariable)) options.device = device;
        engine::testing::TestApp app(options);
        Tarvo::RegisterSdkContent();
        ASSERT_NE(Tarvo::TarvoManager::Instance(), nullptr);
        // Gives the manager two frames to start its modules before their state and log lines are
        // read.
        app.Frames(2);
        for (const char* field : {"deviceType", "IsTV", "DeviceModelName"})
            out[field] = engine::Inspector::Read("TarvoManager", field).value_or("?");
        out["LaunchCount"] = engine::Inspector::Read("PlayerInfo", "LaunchCount").value_or("?");
        out["moduleLines"] = nlohmann::json::array();
        for (const auto& line : engine::Debug::Captured())
            if (line.text.rfind("Initializing module safely : ", 0) == 0) out["moduleLines"].push_back(line.text);
    }
    // The block above has ended, so the app is already shut down when the report is written.
    std::ofstream(report) << out.dump();
}

TEST(SdkRun, EachRunRecordsItsLaunch) {
    engine::testing::TempDirectory root;
    // Both runs get this same path, so the second finds what the first one stored.
    const auto data = root.path() / "data";

    const auto firstRun = RunOnce(data, "");
    EXPECT_EQ(firstRun.value("LaunchCount", ""), "1");
    ASSERT_FALSE(firstRun["moduleLines"].empty());
    // CoreConfig has to be the first module started.
    EXPECT_EQ(firstRun["moduleLines"][0], "Initializing module safely : CoreConfig");
    const Record first = ReadRecord(data);
    EXPECT_EQ(first.count, 1);
    EXPECT_TRUE(first.allEntries);
    EXPECT_GT(first.first, 0);
    // With no earlier launch to refer to, the first run stores one time in all three places.
    EXPECT_EQ(first.last, first.first);
    EXPECT_EQ(first.current, first.first);

    const auto secondRun = RunOnce(data, "");
    EXPECT_EQ(secondRun.value("LaunchCount", ""), "2");
    const Record second = ReadRecord(data);
    EXPECT_EQ(second.count, 2);
    // The first time stays as it was, and the previous run's current time moves to last. With
    // launches at A and then B, the record goes from A, A, A to A, A, B.
    EXPECT_EQ(second.first, first.first);
    EXPECT_EQ(second.last, first.current);
    EXPECT_GT(second.current, first.current);
}

TEST(SdkRun, DeviceProfilesDecideTheDeviceType) {
    engine::testing::TempDirectory root;
    // Separate data directories keep the two runs independent of each other.
    const auto fireTv = RunOnce(root.path() / "fire-tv", "fire-tv");
    EXPECT_EQ(fireTv.value("deviceType", ""), "FireTv");
    EXPECT_EQ(fireTv.value("IsTV", ""), "true");
    const auto host = RunOnce(root.path() / "host", "");
    // The host's device type is not fixed, so it is only shown on failure; the test insists just
    // on its not being a TV. Inspector values are text, hence "false" in quotes.
    EXPECT_EQ(host.value("IsTV", ""), "false") << "host device type: " << host.value("deviceType", "");
}
