// What only the SQLite storage has: databases of its earlier releases, migrated with their data.
// What every storage promises is in storage/storage_contract_test.cpp.
#include "backend/storage.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/testing/test_app.hpp"

namespace {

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

}  // namespace
