#include "engine/analytics/event_channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/text_file.hpp"
#include "tests/engine/net/net_test_support.hpp"

namespace {

using engine::analytics::EventChannel;
using engine::analytics::EventKind;
using engine::analytics::UseIngest;
using engine::testing::LoopbackServer;
using engine::testing::ReceivedRequest;
using engine::testing::ScriptedAnswer;
using engine::testing::TempDirectory;
using engine::testing::TestApp;
using nlohmann::json;

const ScriptedAnswer kStored{200, {{"Content-Type", "application/json"}}, R"({"status":"ok","stored":1})"};

engine::ApplicationOptions On(const TempDirectory& data) {
    engine::ApplicationOptions options;
    options.dataDirectory = data.path();
    return options;
}

std::filesystem::path Spool(const TempDirectory& data, const char* provider) {
    return data.path() / "analytics" / provider;
}

// The spooled batches' lines, file by file.
std::vector<std::vector<json>> SpooledBatches(const std::filesystem::path& spool) {
    std::vector<std::vector<json>> batches;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(spool, ignored)) {
        if (entry.path().extension() != ".jsonl") continue;
        std::vector<json> lines;
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) lines.push_back(json::parse(line));
        batches.push_back(std::move(lines));
    }
    return batches;
}

std::size_t SpooledEvents(const std::filesystem::path& spool) {
    std::size_t events = 0;
    for (const auto& batch : SpooledBatches(spool)) events += batch.size() - 1;
    return events;
}

// Waits in real time, as the writer thread runs in it.
template <class Done>
bool WithinRealSeconds(double seconds, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<json> Batches(const LoopbackServer& server) {
    std::vector<json> batches;
    for (const ReceivedRequest& request : server.Requests())
        if (request.target == "/ingest/v1/batch") batches.push_back(json::parse(request.body));
    return batches;
}

TEST(EventChannel, BatchesReachTheIngestEndpointWithinFiveSecondsAndLeaveTheSpoolOnceStored) {
    TempDirectory data;
    LoopbackServer server;
    server.Answer(kStored);
    TestApp app(On(data));
    UseIngest(server.Url("/"), "Amazon_AppStore");
    EventChannel channel("flurry");
    channel.SetApiKey("KEY");
    channel.Record("FirstLaunch", {{"platform", "Mobile"}}, EventKind::Event);
    channel.Record("GameSessionTime", {{"platform", "Mobile"}, {"device", "vm"}}, EventKind::Timed);
    channel.Record("GameSessionTime", {}, EventKind::End);
    nettest::PacedSeconds(app, 5.1);
    ASSERT_TRUE(nettest::StepUntil(app, [&] { return channel.PendingBatches() == 0; }));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    const json batch = json::parse(requests[0].body);
    EXPECT_TRUE(std::regex_match(batch["batch_id"].get<std::string>(), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(batch["provider"], "flurry");
    EXPECT_EQ(batch["api_key"], "KEY");
    EXPECT_EQ(batch["app"], (json{{"package", "com.tarvo.hexabrawl"}, {"platform", "Amazon_AppStore"},
                                  {"version", "1.0.0"}}));
    EXPECT_EQ(batch["session"], channel.session());
    EXPECT_FALSE(batch["device_id"].get<std::string>().empty());
    ASSERT_EQ(batch["events"].size(), 3u);
    const json& start = batch["events"][1];
    EXPECT_EQ(start["seq"], 2);
    EXPECT_EQ(start["name"], "GameSessionTime");
    EXPECT_EQ(start["kind"], "timed");
    EXPECT_EQ(start["params"], (json{{"platform", "Mobile"}, {"device", "vm"}}));
    EXPECT_TRUE(std::regex_match(start["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    EXPECT_EQ(batch["events"][2]["kind"], "end");
    EXPECT_EQ(batch["events"][2]["params"], json::object());
    EXPECT_TRUE(WithinRealSeconds(1, [&] { return SpooledBatches(Spool(data, "flurry")).empty(); }));
}

// Each answer the endpoint can give, and what becomes of the batch.
TEST(EventChannel, AFailedSendKeepsTheBatchAndSendsItAgainUnderTheSameIdentifier) {
    struct Case {
        ScriptedAnswer first;
        bool resent;
    };
    const Case cases[] = {
        {{503, {}, "busy"}, true},
        {{429, {}, "slow down"}, true},
        {{413, {}, "too big"}, true},
        {{200, {}, "not json"}, true},
        {{200, {}, R"({"status":"ok","stored":0,"duplicate":true})"}, false},
        {{400, {}, R"({"error":"events must be a list"})"}, false},
    };
    for (const auto& [first, resent] : cases) {
        SCOPED_TRACE(std::to_string(first.status) + " " + first.body);
        TempDirectory data;
        LoopbackServer server;
        int answered = 0;
        server.Answer([&, first = first](const ReceivedRequest&) { return answered++ == 0 ? first : kStored; });
        TestApp app(On(data));
        UseIngest(server.Url("/"), "Google_PlayStore");
        EventChannel channel("engine");
        channel.Record("LevelFinish", {{"level", "1"}}, EventKind::Event);
        channel.CutBatch();
        // The back-off after a failure is at most a few seconds at first.
        nettest::PacedSeconds(app, 6);
        ASSERT_TRUE(nettest::StepUntil(app, [&] { return channel.PendingBatches() == 0; }));
        const auto batches = Batches(server);
        ASSERT_EQ(batches.size(), resent ? 2u : 1u);
        if (resent) {
            EXPECT_EQ(batches[0], batches[1]);
        }
        EXPECT_EQ(app.LogContains("the backend refused batch"), first.status == 400);
        EXPECT_TRUE(WithinRealSeconds(1, [&] { return SpooledBatches(Spool(data, "engine")).empty(); }));
    }
}

TEST(EventChannel, EventsAreOnDiskWithinASecondAndARestartSendsThemUnderTheirIdentifiers) {
    TempDirectory data;
    std::string spooledId;
    {
        // No backend: the events are kept.
        TestApp app(On(data));
        UseIngest("", "Google_PlayStore");
        EventChannel channel("engine");
        channel.Record("FirstLaunch", {{"platform", "Mobile"}}, EventKind::Event);
        app.Frames(1);
        ASSERT_TRUE(WithinRealSeconds(1, [&] { return SpooledEvents(Spool(data, "engine")) == 1; }));
        channel.Record("GameOver", {{"OnLevelFail", "1"}}, EventKind::Event);
        app.Seconds(6);
        EXPECT_EQ(channel.PendingBatches(), 1u);
        EXPECT_TRUE(app.LogContains("no backend address is set: events are kept in the spool"));
        spooledId = SpooledBatches(Spool(data, "engine")).at(0).at(0)["batch_id"];
    }
    EXPECT_EQ(SpooledEvents(Spool(data, "engine")), 2u);

    LoopbackServer server;
    server.Answer(kStored);
    TestApp app(On(data));
    UseIngest(server.Url("/"), "Google_PlayStore");
    EventChannel channel("engine");
    ASSERT_TRUE(nettest::StepUntil(app, [&] { return !Batches(server).empty() && channel.PendingBatches() == 0; }));
    const auto batches = Batches(server);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]["batch_id"], spooledId);
    EXPECT_NE(batches[0]["session"], channel.session());
    EXPECT_EQ(batches[0]["events"][1]["name"], "GameOver");
    EXPECT_TRUE(WithinRealSeconds(1, [&] { return SpooledBatches(Spool(data, "engine")).empty(); }));
}

TEST(EventChannel, TheQuitPathSendsWhatIsPendingBeforeTheApplicationEnds) {
    TempDirectory data;
    LoopbackServer server;
    server.Answer(kStored);
    {
        TestApp app(On(data));
        UseIngest(server.Url("/"), "Google_PlayStore");
        EventChannel channel("flurry");
        channel.SetApiKey("KEY");
        channel.Record("GameSessionTime", {{"platform", "TV"}}, EventKind::Timed);
        app.Frames(2);
        // Raised by the last quit hook, as the end of the session is.
        engine::Application::quitting().Subscribe(
            [&] { channel.Record("GameSessionTime", {}, EventKind::End); });
        app.app().RunQuitPath();
    }
    const auto batches = Batches(server);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]["events"].back()["kind"], "end");
    EXPECT_TRUE(SpooledBatches(Spool(data, "flurry")).empty());
}

TEST(EventChannel, EventsTheEndpointWouldRefuseAreDroppedAloneWithAnErrorLine) {
    TempDirectory data;
    TestApp app(On(data));
    UseIngest("", "Google_PlayStore");
    EventChannel channel("engine");
    const engine::analytics::EventParameters tooMany = [] {
        engine::analytics::EventParameters many;
        for (int i = 0; i < 65; ++i) many.emplace_back("k" + std::to_string(i), "v");
        return many;
    }();
    EXPECT_FALSE(channel.Record("", {}, EventKind::Event));
    EXPECT_FALSE(channel.Record("Level\nFinish", {}, EventKind::Event));
    EXPECT_FALSE(channel.Record(std::string(256, 'n'), {}, EventKind::Event));
    EXPECT_FALSE(channel.Record("Big", {{"text", std::string(1025, 'x')}}, EventKind::Event));
    EXPECT_FALSE(channel.Record("Many", tooMany, EventKind::Event));
    EXPECT_FALSE(channel.Record("Key", {{"", "v"}}, EventKind::Event));
    EXPECT_TRUE(channel.Record("Fine", {{"text", std::string(1024, 'x')}}, EventKind::Event));
    EXPECT_TRUE(app.LogContains("Analytics (engine) >> the event \"Level\\nFinish\" is dropped"));
    ASSERT_TRUE(WithinRealSeconds(1, [&] { return SpooledEvents(Spool(data, "engine")) == 1; }));
    EXPECT_EQ(SpooledBatches(Spool(data, "engine"))[0][1]["seq"], 1);
}

TEST(EventChannel, AnAddressThatWouldCarryTheDeviceInTheClearIsRefused) {
    TempDirectory data;
    TestApp app(On(data));
    UseIngest("http://analytics.example.com", "Google_PlayStore");
    EXPECT_TRUE(app.LogContains("the backend address must be https, or http to this machine"));
    EventChannel channel("engine");
    channel.Record("FirstLaunch", {}, EventKind::Event);
    app.Seconds(6);
    EXPECT_EQ(engine::WebRequests::InFlight(), 0u);
    EXPECT_EQ(channel.PendingBatches(), 1u);
}

TEST(EventChannel, OfflineNothingIsSentAndEverythingIsKept) {
    TempDirectory data;
    LoopbackServer server;
    {
        TestApp app(On(data));
        engine::WebRequests::SetOffline(true);
        UseIngest(server.Url("/"), "Google_PlayStore");
        EventChannel channel("engine");
        channel.Record("FirstLaunch", {}, EventKind::Event);
        app.Seconds(12);
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(SpooledEvents(Spool(data, "engine")), 1u);
}

TEST(EventChannel, ADamagedSpoolFileIsSetAsideAndTornLinesLeftOut) {
    TempDirectory data;
    const auto spool = Spool(data, "engine");
    std::filesystem::create_directories(spool);
    std::ofstream(spool / "0123456789abcdef0123456789abcdef.jsonl") << "not a header\n";
    const std::string id = "fedcba9876543210fedcba9876543210";
    std::ofstream(spool / (id + ".jsonl"))
        << json{{"batch_id", id}, {"provider", "engine"}, {"session", "s"}, {"device_id", "d"},
                {"app", {{"package", "com.tarvo.hexabrawl"}, {"platform", "Google_PlayStore"}, {"version", "1"}}}}
               .dump()
        << "\n{\"seq\":1,\"time\":\"2026-12-31T17:00:00.000Z\",\"name\":\"A\",\"params\":{},\"kind\":\"event\"}\n"
        << "{\"seq\":2,\"ti";
    LoopbackServer server;
    server.Answer(kStored);
    TestApp app(On(data));
    UseIngest(server.Url("/"), "Google_PlayStore");
    EventChannel channel("engine");
    ASSERT_TRUE(nettest::StepUntil(app, [&] { return !Batches(server).empty() && channel.PendingBatches() == 0; }));
    const auto batches = Batches(server);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]["batch_id"], id);
    EXPECT_EQ(batches[0]["events"].size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(spool / "0123456789abcdef0123456789abcdef.damaged"));
    EXPECT_TRUE(app.LogContains("is not a batch; set aside"));
}

}  // namespace
