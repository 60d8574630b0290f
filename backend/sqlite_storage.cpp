#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "backend/storage.hpp"
#include "backend/utc_time.hpp"

namespace backend {
namespace {

constexpr int kJournalKept = 10000;

// Each step brings the schema from version N to N + 1; a database is migrated through
// every step it has not yet taken.
constexpr const char* kMigrations[] = {
    R"(CREATE TABLE app_config (package TEXT NOT NULL, platform TEXT NOT NULL, kind TEXT NOT NULL,
                                document TEXT NOT NULL, updated TEXT NOT NULL,
                                PRIMARY KEY (package, platform, kind));
       CREATE TABLE api_tokens (hash TEXT PRIMARY KEY, package TEXT NOT NULL, created TEXT NOT NULL);
       CREATE TABLE sessions (id TEXT PRIMARY KEY, project_id TEXT, project_version TEXT, platform TEXT,
                              device TEXT, version TEXT, created TEXT NOT NULL);
       CREATE TABLE events (id INTEGER PRIMARY KEY, session_id TEXT NOT NULL REFERENCES sessions(id),
                            document TEXT NOT NULL, received TEXT NOT NULL);
       CREATE INDEX events_by_session ON events (session_id, id);
       CREATE TABLE requests (id INTEGER PRIMARY KEY, time TEXT NOT NULL, method TEXT NOT NULL,
                              target TEXT NOT NULL, status INTEGER NOT NULL, fields TEXT NOT NULL,
                              device_id TEXT NOT NULL, user_id TEXT NOT NULL);)",
    R"(ALTER TABLE sessions ADD COLUMN device_digest TEXT NOT NULL DEFAULT '';
       CREATE TABLE ingest_batches (id TEXT PRIMARY KEY, provider TEXT NOT NULL, package TEXT NOT NULL,
                                    platform TEXT NOT NULL, app_version TEXT NOT NULL,
                                    device_digest TEXT NOT NULL, session TEXT NOT NULL, received TEXT NOT NULL);
       CREATE INDEX ingest_batches_by_session ON ingest_batches (session);
       CREATE TABLE analytics_events (id INTEGER PRIMARY KEY, batch_id TEXT NOT NULL REFERENCES ingest_batches(id),
                                      seq INTEGER NOT NULL, time TEXT NOT NULL, name TEXT NOT NULL,
                                      params TEXT NOT NULL, kind TEXT NOT NULL, UNIQUE (batch_id, seq));
       CREATE INDEX analytics_events_by_time ON analytics_events (time, id);)",
};

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, int value) {
        sqlite3_bind_int(statement_, index, value);
        return *this;
    }
    Statement& Bind(int index, std::int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    // For the next use of the same statement.
    void Reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    // True while a row is there to read.
    bool Step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
    }
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : "";
    }
    int Int(int column) const { return sqlite3_column_int(statement_, column); }
    std::int64_t Int64(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

void ExecuteScript(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string reason = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("database: " + reason);
    }
}

sqlite3* OpenConnection(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string() + ": " + reason);
    }
    sqlite3_busy_timeout(db, 5000);
    try {
        ExecuteScript(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(const std::filesystem::path& file) : db_(OpenConnection(file)) {
        try {
            Migrate();
            batchDb_ = OpenConnection(file);
        } catch (...) {
            sqlite3_close(db_);
            throw;
        }
    }
    ~SqliteStorage() override {
        sqlite3_close(batchDb_);
        sqlite3_close(db_);
    }

    std::optional<std::string> Config(const AppKey& app, ConfigKind kind) override {
        Statement select(db_, "SELECT document FROM app_config WHERE package = ?1 AND platform = ?2 AND kind = ?3");
        select.Bind(1, app.package).Bind(2, app.platform).Bind(3, std::string(ConfigKindName(kind)));
        if (!select.Step()) return std::nullopt;
        return select.Text(0);
    }

    void SetConfig(const AppKey& app, ConfigKind kind, const std::string& document) override {
        Statement upsert(
            db_,
            "INSERT INTO app_config (package, platform, kind, document, updated) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT (package, platform, kind) DO UPDATE SET document = ?4, updated = ?5");
        upsert.Bind(1, app.package).Bind(2, app.platform).Bind(3, std::string(ConfigKindName(kind)));
        upsert.Bind(4, document).Bind(5, NowUtc()).Step();
    }

    void AddToken(const std::string& tokenHash, const std::string& package) override {
        Statement insert(db_, "INSERT INTO api_tokens (hash, package, created) VALUES (?1, ?2, ?3)");
        insert.Bind(1, tokenHash).Bind(2, package).Bind(3, NowUtc()).Step();
    }

    bool TokenAllows(const std::string& tokenHash, const std::string& package) override {
        Statement select(db_, "SELECT 1 FROM api_tokens WHERE hash = ?1 AND (package = '' OR package = ?2)");
        return select.Bind(1, tokenHash).Bind(2, package).Step();
    }

    void OpenSession(const std::string& sessionId, const SessionInfo& info) override {
        Statement insert(db_,
                         "INSERT INTO sessions (id, project_id, project_version, platform, device, version, created, "
                         "device_digest) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        insert.Bind(1, sessionId).Bind(2, info.projectId).Bind(3, info.projectVersion).Bind(4, info.platform);
        insert.Bind(5, info.device).Bind(6, info.version).Bind(7, NowUtc()).Bind(8, info.deviceDigest).Step();
    }

    bool HasSession(const std::string& sessionId) override {
        Statement select(db_, "SELECT 1 FROM sessions WHERE id = ?1");
        return select.Bind(1, sessionId).Step();
    }

    void AddEvents(const std::string& sessionId, const std::string& document) override {
        Statement insert(db_, "INSERT INTO events (session_id, document, received) VALUES (?1, ?2, ?3)");
        insert.Bind(1, sessionId).Bind(2, document).Bind(3, NowUtc()).Step();
    }

    std::vector<std::string> Events(const std::string& sessionId) override {
        Statement select(db_, "SELECT document FROM events WHERE session_id = ?1 ORDER BY id");
        select.Bind(1, sessionId);
        std::vector<std::string> documents;
        while (select.Step()) documents.push_back(select.Text(0));
        return documents;
    }

    bool StoreBatch(const IngestBatch& batch) override {
        // The batch's transaction must hold no statement of another thread, so batches have a
        // connection of their own; SQLite serialises its writes with the other connection's.
        std::lock_guard lock(batchLock_);
        ExecuteScript(batchDb_, "BEGIN IMMEDIATE");
        try {
            Statement insertBatch(batchDb_,
                                  "INSERT INTO ingest_batches (id, provider, package, platform, app_version, "
                                  "device_digest, session, received) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                                  "ON CONFLICT (id) DO NOTHING");
            insertBatch.Bind(1, batch.batchId).Bind(2, batch.provider).Bind(3, batch.package);
            insertBatch.Bind(4, batch.platform).Bind(5, batch.appVersion).Bind(6, batch.deviceDigest);
            insertBatch.Bind(7, batch.session).Bind(8, NowUtc()).Step();
            if (sqlite3_changes(batchDb_) == 0) {
                ExecuteScript(batchDb_, "ROLLBACK");
                return false;
            }
            Statement insertEvent(batchDb_,
                                  "INSERT INTO analytics_events (batch_id, seq, time, name, params, kind) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            for (const auto& event : batch.events) {
                insertEvent.Bind(1, batch.batchId).Bind(2, event.seq).Bind(3, event.time).Bind(4, event.name);
                insertEvent.Bind(5, event.params).Bind(6, event.kind).Step();
                insertEvent.Reset();
            }
            ExecuteScript(batchDb_, "COMMIT");
            return true;
        } catch (...) {
            sqlite3_exec(batchDb_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::vector<AnalyticsEvent> LastAnalyticsEvents(int count) override {
        std::lock_guard lock(batchLock_);
        Statement select(batchDb_,
                         "SELECT e.time, b.provider, b.session, e.name, e.params, e.kind FROM "
                         "(SELECT * FROM analytics_events ORDER BY time DESC, id DESC LIMIT ?1) e "
                         "JOIN ingest_batches b ON b.id = e.batch_id ORDER BY e.time, e.id");
        select.Bind(1, count);
        std::vector<AnalyticsEvent> events;
        while (select.Step())
            events.push_back(
                {select.Text(0), select.Text(1), select.Text(2), select.Text(3), select.Text(4), select.Text(5)});
        return events;
    }

    std::vector<AnalyticsCount> AnalyticsSummary() override {
        std::lock_guard lock(batchLock_);
        Statement select(batchDb_,
                         "SELECT substr(e.time, 1, 10) AS day, e.name, "
                         "SUM(CASE WHEN b.provider = 'flurry' THEN 1 ELSE 0 END), "
                         "SUM(CASE WHEN b.provider = 'engine' THEN 1 ELSE 0 END), COUNT(DISTINCT b.device_digest) "
                         "FROM analytics_events e JOIN ingest_batches b ON b.id = e.batch_id "
                         "WHERE e.kind <> 'end' GROUP BY day, e.name ORDER BY day, e.name");
        std::vector<AnalyticsCount> counts;
        while (select.Step())
            counts.push_back({select.Text(0), select.Text(1), select.Int64(2), select.Int64(3), select.Int64(4)});
        return counts;
    }

    void Journal(const JournalEntry& entry) override {
        Statement insert(db_,
                         "INSERT INTO requests (time, method, target, status, fields, device_id, user_id) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        insert.Bind(1, entry.time).Bind(2, entry.method).Bind(3, entry.target).Bind(4, entry.status);
        insert.Bind(5, nlohmann::json(entry.fields).dump()).Bind(6, entry.deviceId).Bind(7, entry.userId).Step();
        Statement trim(db_, "DELETE FROM requests WHERE id <= (SELECT MAX(id) FROM requests) - ?1");
        trim.Bind(1, kJournalKept).Step();
    }

    std::vector<JournalEntry> LastRequests(int count) override {
        Statement select(db_,
                         "SELECT time, method, target, status, fields, device_id, user_id FROM "
                         "(SELECT * FROM requests ORDER BY id DESC LIMIT ?1) ORDER BY id");
        select.Bind(1, count);
        std::vector<JournalEntry> entries;
        while (select.Step()) {
            JournalEntry entry{select.Text(0), select.Text(1), select.Text(2), select.Int(3), {},
                               select.Text(5), select.Text(6)};
            const auto fields = nlohmann::json::parse(select.Text(4), nullptr, false);
            if (fields.is_array())
                for (const auto& field : fields)
                    if (field.is_string()) entry.fields.push_back(field.get<std::string>());
            entries.push_back(std::move(entry));
        }
        return entries;
    }

private:
    void Execute(const char* sql) { ExecuteScript(db_, sql); }

    void Migrate() {
        Statement version(db_, "PRAGMA user_version");
        version.Step();
        const int current = version.Int(0);
        constexpr int latest = static_cast<int>(std::size(kMigrations));
        if (current > latest)
            throw std::runtime_error("the database was made by a newer tarvo-backend (schema " +
                                     std::to_string(current) + ")");
        for (int step = current; step < latest; ++step) {
            Execute("BEGIN IMMEDIATE");
            try {
                Execute(kMigrations[step]);
                Execute(("PRAGMA user_version = " + std::to_string(step + 1)).c_str());
                Execute("COMMIT");
            } catch (...) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
    }

    sqlite3* db_ = nullptr;
    std::mutex batchLock_;
    sqlite3* batchDb_ = nullptr;
};

}  // namespace

const char* ConfigKindName(ConfigKind kind) {
    switch (kind) {
        case ConfigKind::PreConfiguration:
            return "preconfig";
        case ConfigKind::Advertising:
            return "ads";
        case ConfigKind::HouseAdvertising:
            return "house-ads";
        case ConfigKind::Editor:
            return "editor";
    }
    return "?";
}

std::optional<ConfigKind> ConfigKindFromName(std::string_view name) {
    for (auto kind :
         {ConfigKind::PreConfiguration, ConfigKind::Advertising, ConfigKind::HouseAdvertising, ConfigKind::Editor})
        if (name == ConfigKindName(kind)) return kind;
    return std::nullopt;
}

std::unique_ptr<Storage> OpenSqliteStorage(const std::filesystem::path& dataDirectory) {
    std::error_code error;
    std::filesystem::create_directories(dataDirectory, error);
    if (error) throw std::runtime_error("cannot create " + dataDirectory.string() + ": " + error.message());
    return std::make_unique<SqliteStorage>(dataDirectory / "backend.sqlite3");
}

}  // namespace backend
