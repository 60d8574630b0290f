// The storages the contract runs on, each a fresh database per test: SQLite in a temporary
// directory, and a database of its own on the PostgreSQL server of the test run (the one the
// ctest fixture started, else one this program starts and stops itself).
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/postgres_connection.hpp"
#include "backend/storage.hpp"
#include "engine/testing/child_process.hpp"
#include "engine/testing/test_app.hpp"

namespace backend_test {

// `url` (as scripts/postgres prints it: postgresql://tarvo@/DATABASE?host=...) naming `database`.
inline std::string WithDatabase(const std::string& url, const std::string& database) {
    const auto start = url.find("@/") + 2;
    return url.substr(0, start) + database + url.substr(url.find('?', start));
}

// The server of this test run, started once per program when no fixture gave one.
class TestPostgresServer {
public:
    static TestPostgresServer& Get() {
        static TestPostgresServer server;
        return server;
    }
    // Why the PostgreSQL cases cannot run here, when they cannot.
    const std::string& absent() const { return absent_; }
    const std::string& url() const {
        if (url_.empty()) throw std::runtime_error("no PostgreSQL server for the tests: " + error_);
        return url_;
    }

    ~TestPostgresServer() {
        if (own_) engine::testing::RunChild(TARVO_POSTGRES_SCRIPT, {"stop", (own_->path() / "pg").string()});
    }

private:
    TestPostgresServer() {
        if (const char* build = std::getenv("HEXA_TEST_BINARY_DIR")) {
            std::ifstream in(std::filesystem::path(build) / "tests" / "postgres-server" / "url");
            std::string url;
            if (std::getline(in, url) && PQping(url.c_str()) == PQPING_OK) {
                url_ = url;
                return;
            }
        }
        own_.emplace("tarvo-postgres-test");
        // The server runs as an unprivileged user when this is root, which must reach its directory.
        std::filesystem::permissions(own_->path(), std::filesystem::perms::owner_all |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::group_exec |
                                                       std::filesystem::perms::others_read |
                                                       std::filesystem::perms::others_exec);
        const auto started = engine::testing::RunChild(
            TARVO_POSTGRES_SCRIPT, {"start", (own_->path() / "pg").string(), "--no-fsync"});
        if (started.status == 3) {
            absent_ = started.err;
        } else if (started.Succeeded()) {
            url_ = started.out.substr(0, started.out.find('\n'));
        } else {
            error_ = started.Summary() + ": " + started.err;
        }
    }

    std::optional<engine::testing::TempDirectory> own_;
    std::string url_, absent_, error_;
};

class SqliteTarget {
public:
    static constexpr const char* kName = "SQLite";
    static std::optional<std::string> Unavailable() { return std::nullopt; }

    std::unique_ptr<backend::Storage> Open(backend::OpenMode mode = backend::OpenMode::CreateIfMissing,
                                           std::size_t connections = 4) {
        return backend::OpenSqliteStorage(data_, mode, connections);
    }
    // What a tarvo-backend command is given to use this storage.
    std::vector<std::string> CommandOptions() const { return {"--data-dir", data_.string()}; }
    void SetSchemaVersion(int version) { Execute("PRAGMA user_version = " + std::to_string(version)); }
    int SchemaVersion() {
        int version = -1;
        Execute("PRAGMA user_version", [&](const char* value) { version = std::stoi(value); });
        return version;
    }
    void RemoveDatabase() { std::filesystem::remove(data_ / "backend.sqlite3"); }

private:
    template <class Row = void (*)(const char*)>
    void Execute(const std::string& sql, Row row = [](const char*) {}) {
        sqlite3* db = nullptr;
        if (sqlite3_open((data_ / "backend.sqlite3").c_str(), &db) != SQLITE_OK)
            throw std::runtime_error("cannot open the test database");
        char* error = nullptr;
        const int result = sqlite3_exec(
            db, sql.c_str(),
            [](void* context, int, char** values, char**) {
                (*static_cast<Row*>(context))(values[0]);
                return 0;
            },
            &row, &error);
        const std::string reason = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        if (result != SQLITE_OK) throw std::runtime_error("sqlite: " + reason);
    }

    engine::testing::TempDirectory directory_;
    std::filesystem::path data_ = directory_.path() / "data";
};

class PostgresTarget {
public:
    static constexpr const char* kName = "PostgreSQL";
    // Only a machine without the server's programs skips these cases.
    static std::optional<std::string> Unavailable() {
        const auto& absent = TestPostgresServer::Get().absent();
        if (absent.empty()) return std::nullopt;
        return "PostgreSQL cases skipped: " + absent;
    }

    PostgresTarget() {
        std::random_device random;
        name_ = "contract_" + std::to_string(::getpid()) + "_" + std::to_string(random());
        Admin().Execute(("CREATE DATABASE " + name_).c_str());
        url_ = WithDatabase(TestPostgresServer::Get().url(), name_);
    }
    ~PostgresTarget() {
        try {
            Admin().Execute(("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str());
        } catch (const std::exception&) {
            // The server went with the test run; the database went with it.
        }
    }
    PostgresTarget(const PostgresTarget&) = delete;
    PostgresTarget& operator=(const PostgresTarget&) = delete;

    const std::string& url() const { return url_; }
    std::unique_ptr<backend::Storage> Open(backend::OpenMode mode = backend::OpenMode::CreateIfMissing,
                                           std::size_t connections = 4) {
        return backend::OpenPostgresStorage(url_, mode, connections);
    }
    std::vector<std::string> CommandOptions() const {
        return {"--data-dir", (directory_.path() / "data").string(), "--storage", url_};
    }
    void SetSchemaVersion(int version) {
        backend::PostgresConnection(url_).Execute(
            ("UPDATE tarvo_schema SET version = " + std::to_string(version)).c_str());
    }
    int SchemaVersion() {
        backend::PostgresConnection db(url_);
        auto select = db.Query("SELECT version FROM tarvo_schema");
        return select.Step() ? static_cast<int>(select.Int(0)) : -1;
    }
    void RemoveDatabase() { Admin().Execute(("DROP DATABASE " + name_ + " WITH (FORCE)").c_str()); }

private:
    static backend::PostgresConnection Admin() {
        return backend::PostgresConnection(WithDatabase(TestPostgresServer::Get().url(), "postgres"));
    }

    engine::testing::TempDirectory directory_;
    std::string name_, url_;
};

// A typed suite's fixture over StorageTargets: `target` is a fresh database of its type.
template <class Target>
class OnEachStorage : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = Target::Unavailable()) GTEST_SKIP() << *why;
        target.emplace();
    }

    std::optional<Target> target;
};

using StorageTargets = ::testing::Types<SqliteTarget, PostgresTarget>;

struct StorageName {
    template <class Target>
    static std::string GetName(int) {
        return Target::kName;
    }
};

}  // namespace backend_test
