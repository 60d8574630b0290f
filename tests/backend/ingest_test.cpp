#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "backend/analytics_report.hpp"
#include "backend/batch_committer.hpp"
#include "backend/device_digest.hpp"
#include "backend/service.hpp"
#include "engine/testing/child_process.hpp"
#include "engine/testing/test_app.hpp"

namespace {

using nlohmann::json;

constexpr const char* kJson = "application/json";

json Batch(const std::string& id = "0123456789abcdef0123456789abcdef") {
    return {{"batch_id", id},
            {"provider", "flurry"},
            {"api_key", "FLURRY-SECRET-KEY"},
            {"app", {{"package", "com.tarvo.hexabrawl"}, {"platform", "Google_PlayStore"}, {"version", "1.0"}}},
            {"device_id", "device-unique-4242"},
            {"session", "session-a"},
            {"events",
             {{{"seq", 1},
               {"time", "2026-12-31T17:00:00.5Z"},
               {"name", "FirstLaunch"},
               {"params", {{"platform", "Mobile"}}},
               {"kind", "event"}},
              {{"seq", 2},
               {"time", "2026-12-31T17:00:01.123Z"},
               {"name", "GameSessionTime"},
               {"params", {{"platform", "Mobile"}, {"device", "pc"}}},
               {"kind", "timed"}},
              {{"seq", 3},
               {"time", "2026-12-31T17:09:00Z"},
               {"name", "GameSessionTime"},
               {"params", json::object()},
               {"kind", "end"}}}}};
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class IngestEndpoint : public ::testing::Test {
protected:
    engine::testing::TempDirectory data;
    std::unique_ptr<backend::Storage> storage = backend::OpenSqliteStorage(data.path());
    backend::Service service{*storage, {"https://127.0.0.1:9", backend::LoadDeviceSalt(data.path())}};

    backend::Answer Send(const json& batch, const std::string& type = kJson) {
        return service.Handle({"POST", "/ingest/v1/batch", "", type, batch.dump()});
    }
    std::string Last(int count) {
        std::ostringstream out;
        backend::PrintAnalyticsEvents(storage->LastAnalyticsEvents(count), out);
        return out.str();
    }
};

TEST_F(IngestEndpoint, StoresABatchOnceAndListsItOldestFirstWithTheTimedEventAsTwoLines) {
    const auto first = Send(Batch());
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.body, R"({"status":"ok","stored":3})");
    EXPECT_EQ(Send(Batch()).body, R"({"status":"ok","stored":0,"duplicate":true})");

    auto engine = Batch("fedcba9876543210fedcba9876543210");
    engine["provider"] = "engine";
    engine["api_key"] = "";
    engine["events"] = {{{"seq", 1},
                         {"time", "2026-12-31T16:59:59.999Z"},
                         {"name", "LevelFinish"},
                         {"params", {{"level", "1"}}},
                         {"kind", "event"}}};
    ASSERT_EQ(Send(engine).status, 200);

    EXPECT_EQ(Last(100),
              "2026-12-31T16:59:59.999Z engine session-a LevelFinish {\"level\":\"1\"}\n"
              "2026-12-31T17:00:00.500Z flurry session-a FirstLaunch {\"platform\":\"Mobile\"}\n"
              "2026-12-31T17:00:01.123Z flurry session-a GameSessionTime {\"device\":\"pc\",\"platform\":\"Mobile\"} "
              "timed\n"
              "2026-12-31T17:09:00.000Z flurry session-a GameSessionTime {} end\n");
    EXPECT_EQ(Last(1), "2026-12-31T17:09:00.000Z flurry session-a GameSessionTime {} end\n");

    std::ostringstream summary;
    backend::PrintAnalyticsSummary(storage->AnalyticsSummary(), summary);
    EXPECT_EQ(summary.str(),
              "day         event            flurry  engine  devices\n"
              "2026-12-31  FirstLaunch           1       0        1\n"
              "2026-12-31  GameSessionTime       1       0        1\n"
              "2026-12-31  LevelFinish           0       1        1\n");
}

TEST_F(IngestEndpoint, TheAnalyticsCommandPrintsTheLastEventsOrTheSummary) {
    ASSERT_EQ(Send(Batch()).status, 200);
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--data-dir", data.path().string(), "analytics"});
        return engine::testing::RunChild(TARVO_BACKEND_BINARY, arguments);
    };
    const auto last = run({"--last", "2"});
    ASSERT_TRUE(last.Succeeded()) << last.Summary() << last.err;
    EXPECT_EQ(last.out,
              "2026-12-31T17:00:01.123Z flurry session-a GameSessionTime {\"device\":\"pc\",\"platform\":\"Mobile\"} "
              "timed\n"
              "2026-12-31T17:09:00.000Z flurry session-a GameSessionTime {} end\n");
    const auto session = run({"--session", "session-a"});
    ASSERT_TRUE(session.Succeeded()) << session.Summary() << session.err;
    EXPECT_EQ(std::count(session.out.begin(), session.out.end(), '\n'), 3);
    EXPECT_TRUE(run({"--session", "session-b"}).out.empty());
    const auto summary = run({"--summary"});
    ASSERT_TRUE(summary.Succeeded()) << summary.Summary() << summary.err;
    EXPECT_EQ(summary.out.substr(0, summary.out.find('\n')), "day         event            flurry  engine  devices");
    for (const auto& wrong : std::vector<std::vector<std::string>>{
             {}, {"--last", "0"}, {"--last", "2", "--summary"}, {"--session", "session-a", "--last", "1"}}) {
        const auto refused = run(wrong);
        EXPECT_NE(refused.status, 0) << refused.out;
        EXPECT_TRUE(refused.out.empty()) << refused.out;
    }
}

TEST_F(IngestEndpoint, ABatchPastItsSessionsOrDevicesQuotaIsRefusedAndNothingOfItStored) {
    backend::ServiceSettings settings{"https://127.0.0.1:9", backend::LoadDeviceSalt(data.path())};
    settings.ingestQuotas.perSession = {2, 1u << 20, std::chrono::hours(1)};
    settings.ingestQuotas.perDevice = {3, 1u << 20, std::chrono::hours(24)};
    backend::Service limited(*storage, settings);
    const auto send = [&](const std::string& id, const std::string& session, const std::string& device) {
        auto batch = Batch(id);
        batch["session"] = session;
        batch["device_id"] = device;
        return limited.Handle({"POST", "/ingest/v1/batch", "", kJson, batch.dump()});
    };
    EXPECT_EQ(send("00000000000000000000000000000001", "s1", "d1").status, 200);
    EXPECT_EQ(send("00000000000000000000000000000002", "s1", "d1").status, 200);
    const auto refused = send("00000000000000000000000000000003", "s1", "d1");
    EXPECT_EQ(refused.status, 429);
    EXPECT_NE(refused.body.find("session"), std::string::npos) << refused.body;
    EXPECT_EQ(send("00000000000000000000000000000004", "s2", "d1").status, 200);
    EXPECT_EQ(send("00000000000000000000000000000005", "s3", "d1").status, 429);
    EXPECT_EQ(send("00000000000000000000000000000006", "s3", "d2").status, 200);
    EXPECT_EQ(storage->LastAnalyticsEvents(100).size(), 4u * 3u);
}

TEST_F(IngestEndpoint, TheSameBatchSentAtOnceFromManyClientsIsStoredOnce) {
    constexpr int kSenders = 8;
    std::vector<backend::Answer> answers(kSenders);
    {
        std::vector<std::jthread> senders;
        for (int i = 0; i < kSenders; ++i) senders.emplace_back([&, i] { answers[i] = Send(Batch()); });
    }
    int firsts = 0;
    for (const auto& answer : answers) {
        ASSERT_EQ(answer.status, 200) << answer.body;
        if (answer.body == R"({"status":"ok","stored":3})") ++firsts;
    }
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(storage->LastAnalyticsEvents(100).size(), 3u);
}

// Batches that wait while one commits go in the next transaction together; one the database
// refuses fails alone, and each is told only its own outcome.
TEST_F(IngestEndpoint, BatchesWaitingForACommitShareTheNextAndOneThatFailsFailsAlone) {
    using Kind = backend::BatchOutcome::Kind;
    backend::BatchCommitter committer(*storage);
    auto batch = [](char id, const std::string& session) {
        backend::IngestBatch read{
            std::string(32, id), "flurry", "com.a", "Google_PlayStore", "1.0", "device", session, {}};
        read.events = {{1, "2026-12-31T17:00:00.000Z", "LevelFinish", R"({"level":"1"})", "event"},
                       {2, "2026-12-31T17:00:01.000Z", "LevelFinish", R"({"level":"2"})", "event"}};
        return backend::ChargedBatch{read, {{"session:" + session, 10, {2, 1000, std::chrono::hours(1)}}}};
    };
    std::mutex lock;
    std::condition_variable changed;
    bool writerHeld = false, released = false;
    std::map<char, backend::BatchCommitter::Result> results;
    auto record = [&](char id) {
        return [&, id](const backend::BatchCommitter::Result& result) {
            std::lock_guard hold(lock);
            results.emplace(id, result);
            changed.notify_all();
        };
    };
    // The first batch's writer stays in its answer until the others wait behind it.
    std::thread writer([&] {
        committer.Submit(batch('a', "s1"), [&](const backend::BatchCommitter::Result& result) {
            std::unique_lock hold(lock);
            results.emplace('a', result);
            writerHeld = true;
            changed.notify_all();
            changed.wait(hold, [&] { return released; });
        });
    });
    {
        std::unique_lock hold(lock);
        changed.wait(hold, [&] { return writerHeld; });
    }
    auto broken = batch('c', "s2");
    broken.batch.events[1].seq = 1;
    committer.Submit(batch('b', "s1"), record('b'));
    committer.Submit(broken, record('c'));
    committer.Submit(batch('d', "s1"), record('d'));
    committer.Submit(batch('e', "s2"), record('e'));
    EXPECT_EQ(results.size(), 1u) << "the others wait for the writer";
    {
        std::lock_guard hold(lock);
        released = true;
        changed.notify_all();
    }
    writer.join();

    ASSERT_EQ(results.size(), 5u);
    const auto kind = [&](char id) { return std::get<backend::BatchOutcome>(results.at(id)).kind; };
    EXPECT_EQ(kind('a'), Kind::Stored);
    EXPECT_EQ(kind('b'), Kind::Stored);
    ASSERT_TRUE(std::holds_alternative<std::string>(results.at('c')));
    EXPECT_NE(std::get<std::string>(results.at('c')).find("UNIQUE"), std::string::npos)
        << std::get<std::string>(results.at('c'));
    EXPECT_EQ(kind('d'), Kind::Refused) << "the session's third batch";
    EXPECT_EQ(kind('e'), Kind::Stored) << "the failed batch took nothing of its session's quota";
    EXPECT_EQ(storage->LastAnalyticsEvents(100).size(), 6u);
}

TEST_F(IngestEndpoint, ABatchTheStorageFailsIsAFiveHundredWithNothingStoredOrCharged) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() / "backend.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);  // the journal may be writing
    // Written last in the batch's transaction, after its charge and its rows.
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE client_sessions", nullptr, nullptr, nullptr), SQLITE_OK);

    const auto failed = Send(Batch());
    EXPECT_EQ(failed.status, 500);
    EXPECT_NE(failed.problem.find("client_sessions"), std::string::npos) << failed.problem;
    EXPECT_TRUE(json::parse(failed.body).contains("error"));
    EXPECT_TRUE(storage->LastAnalyticsEvents(10).empty());
    int counters = -1;
    sqlite3_exec(
        db, "SELECT count(*) FROM quota_usage",
        [](void* into, int, char** values, char**) {
            *static_cast<int*>(into) = std::stoi(values[0]);
            return 0;
        },
        &counters, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(counters, 0) << "the charge went with the rows";
}

TEST_F(IngestEndpoint, RefusesBadBatchesFieldByFieldWithoutQuotingTheKey) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
    };
    const Case cases[] = {
        {"short id", [](json& b) { b["batch_id"] = "0123"; }},
        {"upper-case id", [](json& b) { b["batch_id"] = "0123456789ABCDEF0123456789ABCDEF"; }},
        {"unknown provider", [](json& b) { b["provider"] = "mixpanel"; }},
        {"flurry without key", [](json& b) { b["api_key"] = ""; }},
        {"flurry key missing", [](json& b) { b.erase("api_key"); }},
        {"key not text", [](json& b) { b["api_key"] = 5; }},
        {"bad package", [](json& b) { b["app"]["package"] = "com.a; rm -rf /"; }},
        {"unknown platform", [](json& b) { b["app"]["platform"] = "Nintendo"; }},
        {"no device", [](json& b) { b.erase("device_id"); }},
        {"empty session", [](json& b) { b["session"] = ""; }},
        {"no events", [](json& b) { b["events"] = json::array(); }},
        {"event not an object", [](json& b) { b["events"][0] = "FirstLaunch"; }},
        {"seq zero", [](json& b) { b["events"][0]["seq"] = 0; }},
        {"seq repeated", [](json& b) { b["events"][1]["seq"] = 1; }},
        {"seq as text", [](json& b) { b["events"][0]["seq"] = "1"; }},
        {"local time", [](json& b) { b["events"][0]["time"] = "2026-12-31T17:00:00+01:00"; }},
        {"month 13", [](json& b) { b["events"][0]["time"] = "2026-13-01T00:00:00Z"; }},
        {"time not a time", [](json& b) { b["events"][0]["time"] = "yesterday"; }},
        {"empty name", [](json& b) { b["events"][0]["name"] = ""; }},
        {"long name", [](json& b) { b["events"][0]["name"] = std::string(256, 'x'); }},
        {"name with a newline", [](json& b) { b["events"][0]["name"] = "Level\nFinish"; }},
        {"nested params",
         [](json& b) {
             b["events"][0]["params"] = {{"level", {{"n", "1"}}}};
         }},
        {"number param",
         [](json& b) {
             b["events"][0]["params"] = {{"level", 1}};
         }},
        {"params as a list",
         [](json& b) {
             b["events"][0]["params"] = {"level", "1"};
         }},
        {"long value",
         [](json& b) {
             b["events"][0]["params"] = {{"level", std::string(1025, 'x')}};
         }},
        {"unknown kind", [](json& b) { b["events"][0]["kind"] = "start"; }},
    };
    for (const auto& testCase : cases) {
        auto batch = Batch();
        testCase.spoil(batch);
        const auto answer = Send(batch);
        EXPECT_EQ(answer.status, 400) << testCase.what;
        EXPECT_TRUE(json::parse(answer.body).contains("error")) << testCase.what;
        EXPECT_EQ(answer.body.find("FLURRY-SECRET-KEY"), std::string::npos) << testCase.what;
    }
    EXPECT_EQ(service.Handle({"POST", "/ingest/v1/batch", "", kJson, "{\"batch_id\": "}).status, 400);
    EXPECT_EQ(Send(Batch(), "application/x-www-form-urlencoded").status, 415);
    EXPECT_EQ(service.Handle({"GET", "/ingest/v1/batch", "", "", ""}).status, 405);
    auto huge = Batch();
    huge["padding"] = std::string(1024 * 1024, ' ');
    EXPECT_EQ(Send(huge).status, 413);
    EXPECT_TRUE(storage->LastAnalyticsEvents(100).empty());
    for (const auto& entry : storage->LastRequests(100))
        for (const auto& field : entry.fields) EXPECT_NE(field, "api_key");
}

TEST_F(IngestEndpoint, DevicesAreKeptAsADigestUnderTheInstallationsOwnSalt) {
    ASSERT_EQ(Send(Batch()).status, 200);
    ASSERT_EQ(service
                  .Handle({"POST", "/amazon_rtn/tarvo_analytics.php?op=init", "", "application/x-www-form-urlencoded",
                           "version=1&platform=Google_PlayStore&device=pc&device_id=device-unique-4242&project_id=p&"
                           "project_version=1"})
                  .status,
              200);
    service.FlushJournal();
    storage.reset();
    for (const auto& entry : std::filesystem::directory_iterator(data.path()))
        EXPECT_EQ(ReadFile(entry.path()).find("device-unique-4242"), std::string::npos) << entry.path();

    // The salt survives a restart, so a device sending again is still one device.
    const std::string salt = backend::LoadDeviceSalt(data.path());
    EXPECT_EQ(backend::LoadDeviceSalt(data.path()), salt);
    storage = backend::OpenSqliteStorage(data.path());
    backend::Service restarted(*storage, {"https://127.0.0.1:9", salt});
    ASSERT_EQ(
        restarted.Handle({"POST", "/ingest/v1/batch", "", kJson, Batch("11111111111111111111111111111111").dump()})
            .status,
        200);
    ASSERT_EQ(storage->AnalyticsSummary().size(), 2u);
    EXPECT_EQ(storage->AnalyticsSummary()[0].flurry, 2);
    EXPECT_EQ(storage->AnalyticsSummary()[0].devices, 1);

    engine::testing::TempDirectory other;
    EXPECT_NE(backend::DeviceDigest(backend::LoadDeviceSalt(other.path()), "device-unique-4242"),
              backend::DeviceDigest(salt, "device-unique-4242"));
    EXPECT_EQ(std::filesystem::status(data.path() / "device-salt").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
