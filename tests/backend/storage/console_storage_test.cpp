// The console's sums as every storage keeps them: what a stored batch adds (once, however often
// it comes), what a SQLite database made before the sums gets from its stored events, and what
// the clean-up takes away with the days it removes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>

#include "tests/backend/storage/storage_targets.hpp"

namespace {

using namespace std::chrono_literals;

const backend::AnalyticsSource kEngine{"com.a", "Google_PlayStore", "engine"};

backend::IngestBatch Batch(const std::string& id, const std::string& device, const std::string& session,
                           std::vector<backend::IngestEvent> events) {
    return {id, "engine", "com.a", "Google_PlayStore", "1.2", device, session, std::move(events)};
}

backend::IngestEvent Event(std::int64_t seq, const std::string& day, const std::string& name,
                           const std::string& params = "{}", const std::string& kind = "event") {
    return {seq, day + "T10:00:00.000Z", name, params, kind};
}

void StoreSample(backend::Storage& storage) {
    storage.StoreBatch(Batch("b1", "d1", "s1",
                             {Event(1, "2026-12-30", "GameOver", R"({"OnLevelFail":"1"})"),
                              Event(2, "2026-12-30", "LevelFinish", R"({"level":"1"})"),
                              Event(3, "2026-12-31", "GameOver", R"({"OnLevelFail":"2"})"),
                              Event(4, "2026-12-31", "GameSessionTime", "{}", "timed"),
                              Event(5, "2026-12-31", "GameSessionTime", "{}", "end")}));
    storage.StoreBatch(Batch("b2", "d2", "s2",
                             {Event(1, "2026-12-31", "GameOver", R"({"OnLevelFail":"1"})"),
                              Event(2, "2026-12-31", "GameOver", R"({"OnLevelFail":"01"})"),
                              Event(3, "2026-12-31", "LevelFinish", R"({"level":"x"})")}));
}

// Everything the console reads of kEngine, as one comparable text.
std::string Sums(backend::Storage& storage) {
    std::string text;
    for (const auto& day : storage.Activity({kEngine, "2026-12-01", "2026-12-31"}))
        text += day.day + " " + std::to_string(day.sessions) + "/" + std::to_string(day.devices) + "/" +
                std::to_string(day.events) + "; ";
    for (const auto& level : storage.Levels(kEngine))
        text += "L" + std::to_string(level.level) + " " + std::to_string(level.started) + "/" +
                std::to_string(level.finished) + "; ";
    std::vector<std::string> names;
    for (const auto& event : storage.FrequentEvents({kEngine, "2026-12-01", "2026-12-31"}, "", 10)) {
        text += event.name + " " + std::to_string(event.count) + "; ";
        names.push_back(event.name);
    }
    for (const auto& parameter : storage.FrequentParameters({kEngine, "2026-12-01", "2026-12-31"}, names, 1))
        text +=
            parameter.name + "." + parameter.key + "=" + parameter.value + " " + std::to_string(parameter.count) + "; ";
    std::vector<std::string> sessions;
    for (const auto& session : storage.RecentClientSessions(kEngine, 10))
        sessions.push_back(session.session + " " + std::to_string(session.events) + "; ");
    std::sort(sessions.begin(), sessions.end());
    for (const auto& session : sessions) text += session;
    return text;
}

constexpr const char* kSampleSums =
    "2026-12-30 1/1/2; 2026-12-31 2/2/5; "
    "L1 2/1; L2 1/0; "
    "GameOver 4; LevelFinish 2; GameSessionTime 1; "
    "GameOver.OnLevelFail=1 2; LevelFinish.level=1 1; "
    "s1 4; s2 3; ";

template <class Target>
class ConsoleStorage : public backend_test::OnEachStorage<Target> {};
TYPED_TEST_SUITE(ConsoleStorage, backend_test::StorageTargets, backend_test::StorageName);

TYPED_TEST(ConsoleStorage, ABatchAddsToTheSumsOnceHoweverOftenItComes) {
    const auto storage = this->target->Open();
    StoreSample(*storage);
    EXPECT_FALSE(storage->StoreBatch(Batch("b1", "d1", "s1", {Event(1, "2026-12-30", "GameOver")})));
    EXPECT_EQ(Sums(*storage), kSampleSums);
    ASSERT_EQ(storage->AnalyticsSources().size(), 1u);
    EXPECT_EQ(storage->AnalyticsSources()[0].provider, "engine");
    EXPECT_EQ(storage->FrequentEvents({kEngine, "2026-12-30", "2026-12-30"}, "GameOver", 10).at(0).count, 1);
    EXPECT_TRUE(storage->Activity({{"com.a", "Apple_AppStore", "engine"}, "2026-12-01", "2026-12-31"}).empty());
    EXPECT_EQ(storage->FirstSessionEvents("s1", 2).size(), 2u);
}

TEST(SqliteConsoleStorage, ADatabaseMadeBeforeTheSumsGetsThemFromItsStoredEvents) {
    engine::testing::TempDirectory data;
    {
        const auto storage = backend::OpenSqliteStorage(data.path());
        StoreSample(*storage);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() / "backend.sqlite3").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int result = sqlite3_exec(db, R"(
        DROP TABLE daily_events; DROP TABLE daily_sessions; DROP TABLE daily_devices; DROP TABLE daily_parameters;
        DROP TABLE level_devices; DROP TABLE client_sessions; DROP TABLE console_sessions;
        ALTER TABLE api_tokens DROP COLUMN console; DROP TABLE config_generation; DROP TRIGGER app_config_inserted;
        DROP TRIGGER app_config_updated; DROP TRIGGER app_config_deleted; PRAGMA user_version = 3;)",
                                    nullptr, nullptr, &error);
    EXPECT_EQ(result, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);

    const auto migrated = backend::OpenSqliteStorage(data.path());
    EXPECT_EQ(Sums(*migrated), kSampleSums);
}

TYPED_TEST(ConsoleStorage, TheCleanUpTakesTheSumsOfTheDaysItRemoves) {
    const auto storage = this->target->Open();
    StoreSample(*storage);
    const auto now = std::chrono::system_clock::now();
    // Batches arrived now, so they stay; the sums of days before the cutoff go.
    std::tm cutoff{};
    cutoff.tm_year = 2026 - 1900;
    cutoff.tm_mon = 11;
    cutoff.tm_mday = 31;
    storage->RemoveOlderThan(std::chrono::system_clock::from_time_t(timegm(&cutoff)), now);
    const auto days = storage->Activity({kEngine, "2026-12-01", "2026-12-31"});
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].day, "2026-12-31");
    for (const auto& level : storage->Levels(kEngine)) EXPECT_NE(level.finished, 1) << "finished on 12-30 only";
}

TYPED_TEST(ConsoleStorage, ConsoleSessionsExpireAndEndWithTheirToken) {
    const auto storage = this->target->Open();
    const auto id = storage->AddConsoleToken("token-digest");
    EXPECT_EQ(storage->ConsoleToken("token-digest"), id);
    EXPECT_FALSE(storage->ConsoleToken("other"));
    const auto now = std::chrono::system_clock::now();
    storage->OpenConsoleSession("a", id, now + 1h);
    storage->OpenConsoleSession("b", id, now + 1h);
    EXPECT_TRUE(storage->ConsoleSessionValid("a", now));
    EXPECT_FALSE(storage->ConsoleSessionValid("a", now + 2h));
    storage->CloseConsoleSession("a");
    EXPECT_FALSE(storage->ConsoleSessionValid("a", now));
    EXPECT_TRUE(storage->ConsoleSessionValid("b", now));
    ASSERT_TRUE(storage->RevokeToken(id));
    EXPECT_FALSE(storage->ConsoleSessionValid("b", now));
    const auto tokens = storage->Tokens();
    EXPECT_TRUE(tokens.empty());
}

}  // namespace
