// The SQLite storage's own rules: its schema's versions, the journal's and the data's
// retention, and quotas shared by every instance on the same database.
#include "backend/storage.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/testing/test_app.hpp"

namespace {

using namespace std::chrono_literals;

void Execute(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

class BackendStorage : public ::testing::Test {
protected:
    engine::testing::TempDirectory data;
    std::filesystem::path file = data.path() / "backend.sqlite3";
};

TEST_F(BackendStorage, ADatabaseOfTheFirstReleaseIsMigratedWithItsData) {
    Execute(file, R"(
        CREATE TABLE app_config (package TEXT NOT NULL, platform TEXT NOT NULL, kind TEXT NOT NULL,
                                 document TEXT NOT NULL, updated TEXT NOT NULL, PRIMARY KEY (package, platform, kind));
        CREATE TABLE api_tokens (hash TEXT PRIMARY KEY, package TEXT NOT NULL, created TEXT NOT NULL);
        CREATE TABLE sessions (id TEXT PRIMARY KEY, project_id TEXT, project_version TEXT, platform TEXT,
                               device TEXT, version TEXT, created TEXT NOT NULL);
        CREATE TABLE events (id INTEGER PRIMARY KEY, session_id TEXT NOT NULL REFERENCES sessions(id),
                             document TEXT NOT NULL, received TEXT NOT NULL);
        CREATE TABLE requests (id INTEGER PRIMARY KEY, time TEXT NOT NULL, method TEXT NOT NULL, target TEXT NOT NULL,
                               status INTEGER NOT NULL, fields TEXT NOT NULL, device_id TEXT NOT NULL,
                               user_id TEXT NOT NULL);
        INSERT INTO api_tokens VALUES ('digest-1', 'com.a', '2026-01-01T00:00:00Z');
        INSERT INTO sessions VALUES ('s1', 'com.a', '1', 'Android', 'Pixel', '1', '2026-01-01T00:00:00Z');
        INSERT INTO events (session_id, document, received) VALUES ('s1', '{"e":1}', '2026-01-01T00:00:01Z');
        PRAGMA user_version = 1;)");
    const auto storage = backend::OpenSqliteStorage(data.path());
    const auto tokens = storage->Tokens();
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].package, "com.a");
    EXPECT_TRUE(storage->TokenAllows("digest-1", "com.a"));
    EXPECT_EQ(storage->Events("s1"), std::vector<std::string>{R"({"e":1})"});
    EXPECT_EQ(storage->LastSessions(1).at(0).events, 1);
}

TEST_F(BackendStorage, ADatabaseOfANewerVersionIsRefusedUntouched) {
    backend::OpenSqliteStorage(data.path());
    Execute(file, "PRAGMA user_version = 99");
    try {
        backend::OpenSqliteStorage(data.path());
        FAIL() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("newer"), std::string::npos) << error.what();
    }
    Execute(file, "PRAGMA user_version = 99");
}

TEST_F(BackendStorage, TheJournalKeepsItsLastTenThousandEntries) {
    const auto storage = backend::OpenSqliteStorage(data.path());
    std::vector<backend::JournalEntry> entries;
    for (int i = 0; i < 10050; ++i)
        entries.push_back({"2026-01-01T00:00:00Z", "GET", "/" + std::to_string(i), 200, {}, "", ""});
    storage->AppendJournal(entries);
    const auto kept = storage->LastRequests(20000);
    ASSERT_EQ(kept.size(), 10000u);
    EXPECT_EQ(kept.front().target, "/50");
    EXPECT_EQ(kept.back().target, "/10049");
}

TEST_F(BackendStorage, TheCleanUpRemovesWhatIsOlderThanTheCutoffAndNothingNewer) {
    const auto storage = backend::OpenSqliteStorage(data.path());
    storage->OpenSession("s1", {"com.a", "1", "Android", "Pixel", "1", "digest"});
    storage->AddEvents("s1", "{}");
    storage->AppendJournal({{"2026-01-01T00:00:00Z", "GET", "/old", 200, {}, "", ""}});
    const auto now = std::chrono::system_clock::now();
    storage->Charge({{"session:s1", 10, {5, 100, 1h}}}, now);

    auto removed = storage->RemoveOlderThan(now - 1h, now);
    EXPECT_EQ(removed.sessions, 0);
    EXPECT_EQ(removed.events, 0);
    EXPECT_EQ(removed.requests, 1) << "the journal entry of an old time";
    EXPECT_TRUE(storage->FindSession("s1"));

    removed = storage->RemoveOlderThan(now + 1h, now + 2h);
    EXPECT_EQ(removed.sessions, 1);
    EXPECT_EQ(removed.events, 1);
    EXPECT_FALSE(storage->FindSession("s1"));
    EXPECT_EQ(storage->Charge({{"session:s1", 100, {5, 100, 1h}}}, now + 2h), std::nullopt)
        << "the quota's passed window went with it";
}

TEST_F(BackendStorage, QuotasCountAllOrNothingWithinTheirWindowAndAreSharedByInstances) {
    const auto one = backend::OpenSqliteStorage(data.path());
    const auto other = backend::OpenSqliteStorage(data.path());
    const backend::QuotaLimit session{3, 1000, 1h}, device{100, 1500, 24h};
    const auto now = std::chrono::system_clock::now();
    auto charge = [&](backend::Storage& storage, std::uint64_t bytes, std::chrono::seconds later = 0s) {
        return storage.Charge({{"session:s", bytes, session}, {"device:d", bytes, device}}, now + later);
    };
    EXPECT_EQ(charge(*one, 600), std::nullopt);
    EXPECT_EQ(charge(*other, 600), std::optional<std::string>("session:s")) << "1200 bytes pass the session's 1000";
    EXPECT_EQ(charge(*other, 400), std::nullopt) << "the refused charge counted against neither";
    EXPECT_EQ(charge(*one, 1), std::optional<std::string>("session:s")) << "three documents at most";
    EXPECT_EQ(charge(*one, 501, 3600s), std::optional<std::string>("device:d")) << "a new hour, not a new day";
    EXPECT_EQ(charge(*one, 400, 3600s), std::nullopt);
}

}  // namespace
