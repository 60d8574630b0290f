#include <poll.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "backend/analytics_sums.hpp"
#include "backend/config_watch.hpp"
#include "backend/storage.hpp"
#include "backend/storage_rows.hpp"
#include "backend/utc_time.hpp"

namespace backend {
namespace {

// The number of newest journal rows that Journal leaves in place.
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
    // Tokens get an identifier to list and revoke them by, the quotas their counters, and
    // the clean-up its indexes by time.
    R"(CREATE TABLE api_tokens_numbered (id INTEGER PRIMARY KEY, hash TEXT NOT NULL UNIQUE,
                                         package TEXT NOT NULL, created TEXT NOT NULL,
                                         last_used TEXT NOT NULL DEFAULT '');
       INSERT INTO api_tokens_numbered (hash, package, created)
           SELECT hash, package, created FROM api_tokens ORDER BY created, hash;
       DROP TABLE api_tokens;
       ALTER TABLE api_tokens_numbered RENAME TO api_tokens;
       CREATE INDEX sessions_by_created ON sessions (created);
       CREATE INDEX events_by_received ON events (received);
       CREATE INDEX ingest_batches_by_received ON ingest_batches (received);
       CREATE INDEX requests_by_time ON requests (time);
       CREATE TABLE quota_usage (key TEXT PRIMARY KEY, window_start INTEGER NOT NULL,
                                 window_end INTEGER NOT NULL, count INTEGER NOT NULL, bytes INTEGER NOT NULL);
       CREATE INDEX quota_usage_by_end ON quota_usage (window_end);)",
    // Console tokens and logins, and the console's sums of the providers' events, filled from
    // the events already stored.
    R"(ALTER TABLE api_tokens ADD COLUMN console INTEGER NOT NULL DEFAULT 0;
       CREATE TABLE console_sessions (hash TEXT PRIMARY KEY,
                                      token_id INTEGER NOT NULL REFERENCES api_tokens(id) ON DELETE CASCADE,
                                      expires INTEGER NOT NULL);
       CREATE INDEX console_sessions_by_token ON console_sessions (token_id);
       CREATE INDEX console_sessions_by_expiry ON console_sessions (expires);
       CREATE TABLE daily_events (package TEXT NOT NULL, platform TEXT NOT NULL, provider TEXT NOT NULL,
                                  day TEXT NOT NULL, name TEXT NOT NULL, count INTEGER NOT NULL,
                                  PRIMARY KEY (package, platform, provider, day, name)) WITHOUT ROWID;
       CREATE INDEX daily_events_by_day ON daily_events (day);
       CREATE TABLE daily_sessions (package TEXT NOT NULL, platform TEXT NOT NULL, provider TEXT NOT NULL,
                                    day TEXT NOT NULL, session TEXT NOT NULL,
                                    PRIMARY KEY (package, platform, provider, day, session)) WITHOUT ROWID;
       CREATE INDEX daily_sessions_by_day ON daily_sessions (day);
       CREATE TABLE daily_devices (package TEXT NOT NULL, platform TEXT NOT NULL, provider TEXT NOT NULL,
                                   day TEXT NOT NULL, device_digest TEXT NOT NULL,
                                   PRIMARY KEY (package, platform, provider, day, device_digest)) WITHOUT ROWID;
       CREATE INDEX daily_devices_by_day ON daily_devices (day);
       CREATE TABLE daily_parameters (package TEXT NOT NULL, platform TEXT NOT NULL, provider TEXT NOT NULL,
                                      day TEXT NOT NULL, name TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
                                      count INTEGER NOT NULL,
                                      PRIMARY KEY (package, platform, provider, day, name, key, value)) WITHOUT ROWID;
       CREATE INDEX daily_parameters_by_day ON daily_parameters (day);
       CREATE TABLE level_devices (package TEXT NOT NULL, platform TEXT NOT NULL, provider TEXT NOT NULL,
                                   level INTEGER NOT NULL, finished INTEGER NOT NULL, device_digest TEXT NOT NULL,
                                   day TEXT NOT NULL,
                                   PRIMARY KEY (package, platform, provider, level, finished, device_digest))
                                   WITHOUT ROWID;
       CREATE INDEX level_devices_by_day ON level_devices (day);
       CREATE TABLE client_sessions (package TEXT NOT NULL, platform TEXT NOT NULL, provider TEXT NOT NULL,
                                     session TEXT NOT NULL, app_version TEXT NOT NULL, first_seen TEXT NOT NULL,
                                     last_seen TEXT NOT NULL, events INTEGER NOT NULL,
                                     PRIMARY KEY (package, platform, provider, session));
       CREATE INDEX client_sessions_by_last_seen ON client_sessions (package, platform, provider, last_seen);
       CREATE INDEX client_sessions_by_seen ON client_sessions (last_seen);
       INSERT INTO daily_events
           SELECT b.package, b.platform, b.provider, substr(e.time, 1, 10), e.name, count(*)
           FROM analytics_events e JOIN ingest_batches b ON b.id = e.batch_id WHERE e.kind <> 'end'
           GROUP BY 1, 2, 3, 4, 5;
       INSERT INTO daily_sessions
           SELECT DISTINCT b.package, b.platform, b.provider, substr(e.time, 1, 10), b.session
           FROM analytics_events e JOIN ingest_batches b ON b.id = e.batch_id;
       INSERT INTO daily_devices
           SELECT DISTINCT b.package, b.platform, b.provider, substr(e.time, 1, 10), b.device_digest
           FROM analytics_events e JOIN ingest_batches b ON b.id = e.batch_id;
       INSERT INTO daily_parameters
           SELECT b.package, b.platform, b.provider, substr(e.time, 1, 10), e.name, p.key, p.value, count(*)
           FROM analytics_events e JOIN ingest_batches b ON b.id = e.batch_id, json_each(e.params) p
           WHERE e.kind <> 'end' AND p.type = 'text' GROUP BY 1, 2, 3, 4, 5, 6, 7;
       INSERT INTO level_devices
           SELECT b.package, b.platform, b.provider, CAST(p.value AS INTEGER), e.name = 'LevelFinish', b.device_digest,
                  max(substr(e.time, 1, 10))
           FROM analytics_events e JOIN ingest_batches b ON b.id = e.batch_id, json_each(e.params) p
           WHERE e.kind <> 'end' AND p.type = 'text' AND length(p.value) BETWEEN 1 AND 7
             AND p.value GLOB '[1-9]*' AND NOT p.value GLOB '*[^0-9]*' AND CAST(p.value AS INTEGER) <= 1000000
             AND ((e.name = 'GameOver' AND p.key = 'OnLevelFail') OR (e.name = 'LevelFinish' AND p.key = 'level'))
           GROUP BY 1, 2, 3, 4, 5, 6;
       INSERT INTO client_sessions
           SELECT b.package, b.platform, b.provider, b.session, max(b.app_version), min(b.received), max(b.received),
                  (SELECT count(*) FROM analytics_events e JOIN ingest_batches o ON o.id = e.batch_id
                   WHERE o.session = b.session AND o.provider = b.provider AND o.package = b.package
                     AND o.platform = b.platform AND e.kind <> 'end')
           FROM ingest_batches b GROUP BY 1, 2, 3, 4;)",
    // A counter that every change of a configuration document moves on, so that a running
    // instance sees another process's change by reading one row.
    R"(CREATE TABLE config_generation (generation INTEGER NOT NULL);
       INSERT INTO config_generation VALUES (0);
       CREATE TRIGGER app_config_inserted AFTER INSERT ON app_config
           BEGIN UPDATE config_generation SET generation = generation + 1; END;
       CREATE TRIGGER app_config_updated AFTER UPDATE ON app_config
           BEGIN UPDATE config_generation SET generation = generation + 1; END;
       CREATE TRIGGER app_config_deleted AFTER DELETE ON app_config
           BEGIN UPDATE config_generation SET generation = generation + 1; END;)",
};

std::int64_t Seconds(std::chrono::system_clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

// One use of a prepared statement: bound, stepped, then reset for the next use.
class Use {
public:
    Use(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    ~Use() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& Bind(int index, std::string_view text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Use& Bind(int index, std::int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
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
    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_;
};

// While another connection (of this process or another) writes: SQLite's own wait sleeps a
// millisecond and then ever longer, so writers queued behind one another would wait many times
// longer than the writes take; this one looks again after 50 us, doubling to 2 ms, for about 5 s.
int WaitWhileBusy(void*, int attempt) {
    constexpr int kAttempts = 6 + 5000 / 2;  // six short waits (3 ms in all), then 2 ms apart
    if (attempt >= kAttempts) return 0;
    const auto wait = std::chrono::microseconds(std::min(2000, 50 << std::min(attempt, 6)));
    std::this_thread::sleep_for(wait);
    return 1;
}

// One connection with its statements prepared once and kept.
class Connection {
public:
    Connection(const std::filesystem::path& file, OpenMode mode) {
        const int flags =
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (mode == OpenMode::CreateIfMissing ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + file.string() + ": " + reason);
        }
        sqlite3_busy_handler(db_, WaitWhileBusy, nullptr);
        // Each connection's own settings: synchronous and temp_store hold per connection, so
        // every one of the pool needs them (a commit with the default syncs the disk, and a
        // statement's scratch file would be made and removed on disk each time).
        Execute("PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;");
    }
    ~Connection() {
        for (auto& [sql, statement] : prepared_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Use Query(const char* sql) {
        auto& statement = prepared_[sql];
        if (!statement && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
        return Use(db_, statement);
    }

    void Execute(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string reason = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw std::runtime_error("database: " + reason);
        }
    }

    // Runs `work` in one write transaction, rolled back when it throws.
    template <class Work>
    auto Transaction(Work&& work) {
        Execute("BEGIN IMMEDIATE");
        try {
            auto result = work();
            Execute("COMMIT");
            return result;
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::int64_t Changes() const { return sqlite3_changes64(db_); }

    void AfterEachCommit(int (*hook)(void*, sqlite3*, const char*, int), void* context) {
        sqlite3_wal_hook(db_, hook, context);
    }
    struct Checkpointed {
        int logged = 0;  // frames in the write-ahead log
        int copied = 0;  // of those, in the database now
    };
    // Copies the write-ahead log into the database.
    Checkpointed Checkpoint(int mode) {
        Checkpointed done;
        sqlite3_wal_checkpoint_v2(db_, nullptr, mode, &done.logged, &done.copied);
        return done;
    }

    // Turning write-ahead logging on needs the database to itself, and SQLite refuses at once
    // rather than wait: instances opening a new database together try again until one of them
    // has turned it on.
    void UseWriteAheadLog() {
        for (int attempt = 1;; ++attempt) {
            const int result = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if (result == SQLITE_OK) break;
            if ((result & 0xff) != SQLITE_BUSY || attempt == 1000)
                throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> prepared_;
};

// Copies the write-ahead log back into the database on a thread of its own once it has grown
// (SQLite's own size for that), instead of in whichever commit passed that size: a checkpoint
// syncs the database file, which can take a request's whole time budget on a busy disk.
class Checkpointer {
public:
    static constexpr int kPages = 1000;

    explicit Checkpointer(const std::filesystem::path& file)
        : connection_(file, OpenMode::ExistingOnly), thread_([this] { Loop(); }) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(lock_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    void Watch(Connection& connection) { connection.AfterEachCommit(&Checkpointer::Committed, this); }

private:
    static int Committed(void* self, sqlite3*, const char*, int pages) {
        if (pages >= kPages) static_cast<Checkpointer*>(self)->Due();
        return SQLITE_OK;
    }
    void Due() {
        {
            std::lock_guard lock(lock_);
            due_ = true;
        }
        wake_.notify_one();
    }
    void Loop() {
        std::unique_lock lock(lock_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || due_; });
            if (stopping_) return;
            due_ = false;
            lock.unlock();
            // Waiting for no one; but while readers keep using the log, SQLite never starts it
            // again from its beginning, so past a size it is copied whole and started again,
            // holding back writers only while the readers of the moment finish.
            const auto done = connection_.Checkpoint(SQLITE_CHECKPOINT_PASSIVE);
            if (done.copied == done.logged && done.logged >= 8 * kPages)
                connection_.Checkpoint(SQLITE_CHECKPOINT_RESTART);
            lock.lock();
        }
    }

    Connection connection_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool due_ = false, stopping_ = false;
    std::thread thread_;  // last: started once the rest is ready
};

ino_t InodeOf(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// SQLite tells no one of a commit, so the watch looks at the triggers' counter every few
// milliseconds: one row read on a connection of its own, a few microseconds each time.
class SqliteConfigSignal final : public ConfigSignal {
public:
    static constexpr std::chrono::milliseconds kLookEvery{5};

    SqliteConfigSignal(std::filesystem::path file, ino_t inode) : file_(std::move(file)), inode_(inode) {}

    void Open() override {
        connection_.reset();
        connection_ = std::make_unique<Connection>(file_, OpenMode::ExistingOnly);
    }

    std::vector<StoredConfig> Read() override {
        StillThere();
        std::vector<StoredConfig> configs;
        connection_->Execute("BEGIN");
        try {
            generation_ = Generation();
            auto select = connection_->Query("SELECT package, platform, kind, document FROM app_config");
            while (select.Step())
                if (const auto kind = ConfigKindFromName(select.Text(2)))
                    configs.push_back({{select.Text(0), select.Text(1)}, *kind, select.Text(3)});
            connection_->Execute("COMMIT");
        } catch (...) {
            connection_->Execute("ROLLBACK");
            throw;
        }
        return configs;
    }

    bool WaitForChange(int wake, std::chrono::milliseconds limit) override {
        for (auto waited = std::chrono::milliseconds::zero(); waited < limit; waited += kLookEvery) {
            pollfd woken{wake, POLLIN, 0};
            if (poll(&woken, 1, static_cast<int>(kLookEvery.count())) > 0) return false;
            StillThere();
            if (Generation() != generation_) return true;
        }
        return false;
    }

private:
    // A database removed or replaced under the connection would otherwise look unchanged forever.
    void StillThere() const {
        if (InodeOf(file_) != inode_) throw std::runtime_error("the database " + file_.string() + " is gone");
    }
    std::int64_t Generation() {
        auto select = connection_->Query("SELECT generation FROM config_generation");
        return select.Step() ? select.Int(0) : 0;
    }

    std::filesystem::path file_;
    ino_t inode_;
    std::unique_ptr<Connection> connection_;
    std::int64_t generation_ = 0;
};

class SqliteStorage final : public Storage {
    template <class Work>
    auto Run(Work&& work) {
        return pool_->Run(std::forward<Work>(work));
    }
    // The busy writes (batches, charges, the journal) take turns on one connection of their
    // own: SQLite has one writer anyway, and a connection whose pages another has changed
    // reads them all again, which for the batches' scattered index pages costs more than
    // the inserts themselves.
    template <class Work>
    auto Write(Work&& work) {
        std::lock_guard lock(writerLock_);
        return work(*writer_);
    }

public:
    SqliteStorage(std::filesystem::path file, OpenMode mode, std::size_t connections) : file_(std::move(file)) {
        auto first = std::make_unique<Connection>(file_, mode);
        first->UseWriteAheadLog();
        Migrate(*first);
        inode_ = Inode();
        std::vector<std::unique_ptr<Connection>> all;
        all.push_back(std::move(first));
        for (std::size_t i = 1; i < std::max<std::size_t>(connections, 1); ++i)
            all.push_back(std::make_unique<Connection>(file_, OpenMode::ExistingOnly));
        writer_ = std::make_unique<Connection>(file_, OpenMode::ExistingOnly);
        // Its pages are the batches' indexes, spread over the whole database: 64 MiB keeps most
        // of them rather than SQLite's 2 MiB.
        writer_->Execute("PRAGMA cache_size=-65536");
        checkpointer_ = std::make_unique<Checkpointer>(file_);
        checkpointer_->Watch(*writer_);
        for (auto& connection : all) checkpointer_->Watch(*connection);
        pool_ = std::make_unique<storage_rows::ConnectionPool<Connection>>(std::move(all));
    }

    std::size_t Connections() const override { return pool_->size(); }

    void Check() override {
        if (Inode() != inode_) throw std::runtime_error("the database " + file_.string() + " is gone");
        Run([](Connection& db) { return db.Query("SELECT count(*) FROM sqlite_master").Step(); });
    }

    std::optional<std::string> Config(const AppKey& app, ConfigKind kind) override {
        return Run([&](Connection& db) { return ReadConfig(db, app, kind); });
    }

    void SetConfig(const AppKey& app, ConfigKind kind, const std::string& document) override {
        Run([&](Connection& db) { return WriteConfig(db, app, kind, document); });
        watchers_->RefreshAll();
    }

    void UpdateConfig(const AppKey& app, ConfigKind kind,
                      const std::function<std::string(const std::optional<std::string>&)>& change) override {
        Run([&](Connection& db) {
            return db.Transaction([&] { return WriteConfig(db, app, kind, change(ReadConfig(db, app, kind))); });
        });
        watchers_->RefreshAll();
    }

    std::unique_ptr<ConfigWatch> WatchConfigs(ConfigsSeen seen) override {
        return watchers_->Start(std::make_unique<SqliteConfigSignal>(file_, inode_), std::move(seen));
    }

    std::int64_t AddToken(const std::string& tokenHash, const std::string& package) override {
        return Run([&](Connection& db) {
            auto insert = db.Query("INSERT INTO api_tokens (hash, package, created) VALUES (?1, ?2, ?3) RETURNING id");
            insert.Bind(1, tokenHash).Bind(2, package).Bind(3, NowUtc()).Step();
            return insert.Int(0);
        });
    }

    bool TokenAllows(const std::string& tokenHash, const std::string& package) override {
        return Run([&](Connection& db) {
            auto touch = db.Query(
                "UPDATE api_tokens SET last_used = ?3 WHERE hash = ?1 AND console = 0 AND (package = '' OR package = "
                "?2) "
                "RETURNING id");
            return touch.Bind(1, tokenHash).Bind(2, package).Bind(3, NowUtc()).Step();
        });
    }

    std::vector<TokenRecord> Tokens() override {
        return Run([](Connection& db) {
            auto select = db.Query("SELECT id, package, created, last_used, console FROM api_tokens ORDER BY id");
            return storage_rows::ReadTokens(select);
        });
    }

    std::int64_t AddConsoleToken(const std::string& tokenHash) override {
        return Run([&](Connection& db) {
            auto insert = db.Query(
                "INSERT INTO api_tokens (hash, package, created, console) VALUES (?1, '', ?2, 1) RETURNING id");
            insert.Bind(1, tokenHash).Bind(2, NowUtc()).Step();
            return insert.Int(0);
        });
    }

    std::optional<std::int64_t> ConsoleToken(const std::string& tokenHash) override {
        return Run([&](Connection& db) -> std::optional<std::int64_t> {
            auto touch = db.Query("UPDATE api_tokens SET last_used = ?2 WHERE hash = ?1 AND console = 1 RETURNING id");
            if (!touch.Bind(1, tokenHash).Bind(2, NowUtc()).Step()) return std::nullopt;
            return touch.Int(0);
        });
    }

    void OpenConsoleSession(const std::string& sessionHash, std::int64_t tokenId,
                            std::chrono::system_clock::time_point expires) override {
        Run([&](Connection& db) {
            return db.Query("INSERT INTO console_sessions (hash, token_id, expires) VALUES (?1, ?2, ?3)")
                .Bind(1, sessionHash)
                .Bind(2, tokenId)
                .Bind(3, Seconds(expires))
                .Step();
        });
    }

    bool ConsoleSessionValid(const std::string& sessionHash, std::chrono::system_clock::time_point now) override {
        return Run([&](Connection& db) {
            return db.Query("SELECT 1 FROM console_sessions WHERE hash = ?1 AND expires > ?2")
                .Bind(1, sessionHash)
                .Bind(2, Seconds(now))
                .Step();
        });
    }

    void CloseConsoleSession(const std::string& sessionHash) override {
        Run([&](Connection& db) {
            return db.Query("DELETE FROM console_sessions WHERE hash = ?1").Bind(1, sessionHash).Step();
        });
    }

    bool RevokeToken(std::int64_t id) override {
        return Run([&](Connection& db) {
            return db.Query("DELETE FROM api_tokens WHERE id = ?1 RETURNING id").Bind(1, id).Step();
        });
    }

    void OpenSession(const std::string& sessionId, const SessionInfo& info) override {
        Run([&](Connection& db) {
            auto insert = db.Query(
                "INSERT INTO sessions (id, project_id, project_version, platform, device, version, device_digest, "
                "created) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
            insert.Bind(1, sessionId).Bind(2, info.projectId).Bind(3, info.projectVersion).Bind(4, info.platform);
            insert.Bind(5, info.device).Bind(6, info.version).Bind(7, info.deviceDigest).Bind(8, NowUtc());
            return insert.Step();
        });
    }

    std::optional<SessionInfo> FindSession(const std::string& sessionId) override {
        return Run([&](Connection& db) -> std::optional<SessionInfo> {
            auto select = db.Query(
                "SELECT project_id, project_version, platform, device, version, device_digest FROM sessions WHERE id = "
                "?1");
            if (!select.Bind(1, sessionId).Step()) return std::nullopt;
            return storage_rows::SessionOf(select, 0);
        });
    }

    void AddEvents(const std::string& sessionId, const std::string& document) override {
        Run([&](Connection& db) {
            auto insert = db.Query("INSERT INTO events (session_id, document, received) VALUES (?1, ?2, ?3)");
            return insert.Bind(1, sessionId).Bind(2, document).Bind(3, NowUtc()).Step();
        });
    }

    std::vector<std::string> Events(const std::string& sessionId) override {
        return Run([&](Connection& db) {
            auto select = db.Query("SELECT document FROM events WHERE session_id = ?1 ORDER BY id");
            select.Bind(1, sessionId);
            return storage_rows::ReadTexts(select);
        });
    }

    std::vector<SessionRecord> LastSessions(int count) override {
        return Run([&](Connection& db) {
            auto select = db.Query(
                "SELECT s.project_id, s.project_version, s.platform, s.device, s.version, s.device_digest, s.id, "
                "s.created, (SELECT count(*) FROM events e WHERE e.session_id = s.id), "
                "(SELECT max(received) FROM events e WHERE e.session_id = s.id) "
                "FROM (SELECT rowid, * FROM sessions ORDER BY rowid DESC LIMIT ?1) s ORDER BY s.rowid");
            select.Bind(1, std::int64_t{count});
            return storage_rows::ReadSessions(select);
        });
    }

    std::vector<BatchOutcome> StoreBatches(const std::vector<ChargedBatch>& batches,
                                           std::chrono::system_clock::time_point now) override {
        const std::int64_t at = Seconds(now);
        return Write([&](Connection& db) {
            return db.Transaction([&] {
                std::vector<BatchOutcome> outcomes;
                outcomes.reserve(batches.size());
                for (const auto& charged : batches) {
                    if (auto refused = ChargeWithin(db, charged.charges, at))
                        outcomes.push_back({BatchOutcome::Kind::Refused, std::move(*refused)});
                    else if (InsertBatch(db, charged.batch))
                        outcomes.push_back({BatchOutcome::Kind::Stored, {}});
                    else
                        outcomes.push_back({BatchOutcome::Kind::Duplicate, {}});
                }
                return outcomes;
            });
        });
    }

    // One writer: batches waiting for it go in together, so they share one commit and write
    // each page they touch once.
    BatchGrouping Grouping() const override { return {1, 128}; }

    std::vector<AnalyticsEvent> LastAnalyticsEvents(int count) override {
        return Run([&](Connection& db) {
            auto select = db.Query(
                "SELECT e.time, b.provider, b.session, e.name, e.params, e.kind FROM "
                "(SELECT * FROM analytics_events ORDER BY time DESC, id DESC LIMIT ?1) e "
                "JOIN ingest_batches b ON b.id = e.batch_id ORDER BY e.time, e.id");
            select.Bind(1, std::int64_t{count});
            return storage_rows::ReadEvents(select);
        });
    }

    std::vector<AnalyticsEvent> SessionAnalyticsEvents(const std::string& session) override {
        return Run([&](Connection& db) {
            auto select = db.Query(
                "SELECT e.time, b.provider, b.session, e.name, e.params, e.kind FROM analytics_events e "
                "JOIN ingest_batches b ON b.id = e.batch_id WHERE b.session = ?1 ORDER BY e.time, e.id");
            select.Bind(1, session);
            return storage_rows::ReadEvents(select);
        });
    }

    std::vector<AnalyticsCount> AnalyticsSummary() override {
        return Run([](Connection& db) {
            auto select = db.Query(
                "SELECT substr(e.time, 1, 10) AS day, e.name, "
                "SUM(CASE WHEN b.provider = 'flurry' THEN 1 ELSE 0 END), "
                "SUM(CASE WHEN b.provider = 'engine' THEN 1 ELSE 0 END), COUNT(DISTINCT b.device_digest) "
                "FROM analytics_events e JOIN ingest_batches b ON b.id = e.batch_id "
                "WHERE e.kind <> 'end' GROUP BY day, e.name ORDER BY day, e.name");
            return storage_rows::ReadCounts(select);
        });
    }

    std::vector<AnalyticsEvent> FirstSessionEvents(const std::string& session, int count) override {
        return Run([&](Connection& db) {
            auto select = db.Query(
                "SELECT e.time, b.provider, b.session, e.name, e.params, e.kind FROM analytics_events e "
                "JOIN ingest_batches b ON b.id = e.batch_id WHERE b.session = ?1 ORDER BY e.time, e.id LIMIT ?2");
            select.Bind(1, session).Bind(2, std::int64_t{count});
            return storage_rows::ReadEvents(select);
        });
    }

    std::vector<AnalyticsSource> AnalyticsSources() override {
        return Run([](Connection& db) {
            auto select = db.Query(
                "SELECT DISTINCT package, platform, provider FROM daily_events ORDER BY package, platform, provider");
            std::vector<AnalyticsSource> sources;
            while (select.Step()) sources.push_back({select.Text(0), select.Text(1), select.Text(2)});
            return sources;
        });
    }

    std::vector<DailyActivity> Activity(const ActivityQuery& query) override {
        return Run([&](Connection& db) {
            auto select = db.Query(
                "SELECT d.day, "
                "(SELECT count(*) FROM daily_sessions s WHERE s.package = ?1 AND s.platform = ?2 AND s.provider = ?3 "
                "AND s.day = d.day), "
                "(SELECT count(*) FROM daily_devices v WHERE v.package = ?1 AND v.platform = ?2 AND v.provider = ?3 "
                "AND v.day = d.day), d.events "
                "FROM (SELECT day, sum(count) AS events FROM daily_events WHERE package = ?1 AND platform = ?2 "
                "AND provider = ?3 AND day BETWEEN ?4 AND ?5 GROUP BY day) d ORDER BY d.day");
            BindQuery(select, query);
            std::vector<DailyActivity> days;
            while (select.Step()) days.push_back({select.Text(0), select.Int(1), select.Int(2), select.Int(3)});
            return days;
        });
    }

    std::vector<LevelReach> Levels(const AnalyticsSource& source) override {
        return Run([&](Connection& db) {
            auto select = db.Query(
                "SELECT level, sum(finished = 0), sum(finished = 1) FROM level_devices "
                "WHERE package = ?1 AND platform = ?2 AND provider = ?3 GROUP BY level ORDER BY level LIMIT 1000");
            select.Bind(1, source.package).Bind(2, source.platform).Bind(3, source.provider);
            std::vector<LevelReach> levels;
            while (select.Step()) levels.push_back({select.Int(0), select.Int(1), select.Int(2)});
            return levels;
        });
    }

    std::vector<EventFrequency> FrequentEvents(const ActivityQuery& query, const std::string& name,
                                               int count) override {
        return Run([&](Connection& db) {
            auto select = db.Query(
                "SELECT name, sum(count) AS total FROM daily_events WHERE package = ?1 AND platform = ?2 "
                "AND provider = ?3 AND day BETWEEN ?4 AND ?5 AND (?6 = '' OR name = ?6) "
                "GROUP BY name ORDER BY total DESC, name LIMIT ?7");
            BindQuery(select, query).Bind(6, name).Bind(7, std::int64_t{count});
            std::vector<EventFrequency> events;
            while (select.Step()) events.push_back({select.Text(0), select.Int(1)});
            return events;
        });
    }

    std::vector<ParameterFrequency> FrequentParameters(const ActivityQuery& query,
                                                       const std::vector<std::string>& names, int perName) override {
        if (names.empty()) return {};
        return Run([&](Connection& db) {
            auto select = db.Query(
                "SELECT name, key, value, total FROM (SELECT name, key, value, sum(count) AS total, "
                "row_number() OVER (PARTITION BY name ORDER BY sum(count) DESC, key, value) AS rank "
                "FROM daily_parameters WHERE package = ?1 AND platform = ?2 AND provider = ?3 "
                "AND day BETWEEN ?4 AND ?5 AND name IN (SELECT value FROM json_each(?6)) GROUP BY name, key, value) "
                "WHERE rank <= ?7 ORDER BY name, rank");
            BindQuery(select, query)
                .Bind(6, nlohmann::json(names).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                .Bind(7, std::int64_t{perName});
            std::vector<ParameterFrequency> parameters;
            while (select.Step()) parameters.push_back({select.Text(0), select.Text(1), select.Text(2), select.Int(3)});
            return parameters;
        });
    }

    std::vector<ClientSession> RecentClientSessions(const AnalyticsSource& source, int count) override {
        return Run([&](Connection& db) {
            auto select = db.Query(
                "SELECT session, app_version, first_seen, last_seen, events FROM client_sessions "
                "WHERE package = ?1 AND platform = ?2 AND provider = ?3 ORDER BY last_seen DESC, rowid DESC LIMIT ?4");
            select.Bind(1, source.package).Bind(2, source.platform).Bind(3, source.provider);
            select.Bind(4, std::int64_t{count});
            std::vector<ClientSession> sessions;
            while (select.Step())
                sessions.push_back({select.Text(0), select.Text(1), select.Text(2), select.Text(3), select.Int(4)});
            return sessions;
        });
    }

    std::vector<AppKey> ConfiguredApps() override {
        return Run([](Connection& db) {
            auto select = db.Query("SELECT DISTINCT package, platform FROM app_config ORDER BY package, platform");
            std::vector<AppKey> apps;
            while (select.Step()) apps.push_back({select.Text(0), select.Text(1)});
            return apps;
        });
    }

    std::optional<std::string> Charge(const std::vector<QuotaCharge>& charges,
                                      std::chrono::system_clock::time_point now) override {
        return Write(
            [&](Connection& db) { return db.Transaction([&] { return ChargeWithin(db, charges, Seconds(now)); }); });
    }

    void AppendJournal(const std::vector<JournalEntry>& entries) override {
        if (entries.empty()) return;
        Write([&](Connection& db) {
            return db.Transaction([&] {
                for (const auto& entry : entries) {
                    auto insert = db.Query(
                        "INSERT INTO requests (time, method, target, status, fields, device_id, user_id) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
                    insert.Bind(1, entry.time).Bind(2, entry.method).Bind(3, entry.target).Bind(4, entry.status);
                    insert.Bind(5, storage_rows::FieldsText(entry.fields));
                    insert.Bind(6, entry.deviceId).Bind(7, entry.userId).Step();
                }
                return db.Query("DELETE FROM requests WHERE id <= (SELECT max(id) FROM requests) - ?1")
                    .Bind(1, std::int64_t{kJournalKept})
                    .Step();
            });
        });
    }

    std::vector<JournalEntry> LastRequests(int count) override {
        return Run([&](Connection& db) {
            auto select = db.Query(
                "SELECT time, method, target, status, fields, device_id, user_id FROM "
                "(SELECT * FROM requests ORDER BY id DESC LIMIT ?1) ORDER BY id");
            select.Bind(1, std::int64_t{count});
            return storage_rows::ReadJournal(select);
        });
    }

    std::vector<JournalEntry> FindRequests(const JournalQuery& query) override {
        return Run([&](Connection& db) {
            auto select = db.Query(
                "SELECT time, method, target, status, fields, device_id, user_id FROM requests "
                "WHERE substr(target, 1, length(?1)) = ?1 AND (?2 < 0 OR status = ?2) ORDER BY id DESC LIMIT ?3");
            select.Bind(1, query.pathPrefix).Bind(2, std::int64_t{query.status.value_or(-1)});
            select.Bind(3, std::int64_t{query.count});
            return storage_rows::ReadJournal(select);
        });
    }

    Removed RemoveOlderThan(std::chrono::system_clock::time_point cutoff,
                            std::chrono::system_clock::time_point now) override {
        const std::string before = UtcStamp(cutoff);
        return Run([&](Connection& db) {
            return db.Transaction([&] {
                Removed removed;
                auto changes = [&](const char* sql, auto bound) {
                    db.Query(sql).Bind(1, bound).Step();
                    return db.Changes();
                };
                removed.events = changes(
                    "DELETE FROM events WHERE received < ?1 OR session_id IN "
                    "(SELECT id FROM sessions WHERE created < ?1)",
                    std::string_view(before));
                removed.sessions = changes("DELETE FROM sessions WHERE created < ?1", std::string_view(before));
                changes(
                    "DELETE FROM analytics_events WHERE batch_id IN (SELECT id FROM ingest_batches WHERE received < "
                    "?1)",
                    std::string_view(before));
                removed.batches = changes("DELETE FROM ingest_batches WHERE received < ?1", std::string_view(before));
                removed.requests = changes("DELETE FROM requests WHERE time < ?1", std::string_view(before));
                changes("DELETE FROM quota_usage WHERE window_end <= ?1", Seconds(now));
                changes("DELETE FROM console_sessions WHERE expires <= ?1", Seconds(now));
                const std::string firstDay = DayOf(before);
                for (const char* sql :
                     {"DELETE FROM daily_events WHERE day < ?1", "DELETE FROM daily_sessions WHERE day < ?1",
                      "DELETE FROM daily_devices WHERE day < ?1", "DELETE FROM daily_parameters WHERE day < ?1",
                      "DELETE FROM level_devices WHERE day < ?1"})
                    changes(sql, std::string_view(firstDay));
                changes("DELETE FROM client_sessions WHERE last_seen < ?1", std::string_view(before));
                return removed;
            });
        });
    }

private:
    // Judges every charge before counting any, so a refusal leaves every counter as it was.
    static std::optional<std::string> ChargeWithin(Connection& db, const std::vector<QuotaCharge>& charges,
                                                   std::int64_t at) {
        struct Usage {
            std::int64_t start = 0, end = 0;
            std::uint64_t count = 0, bytes = 0;
        };
        std::map<std::string, Usage> usage;
        for (const auto& charge : charges) {
            auto [entry, first] = usage.try_emplace(charge.key);
            auto& current = entry->second;
            if (first) {
                auto select = db.Query("SELECT window_start, window_end, count, bytes FROM quota_usage WHERE key = ?1");
                if (select.Bind(1, charge.key).Step() && select.Int(1) > at)
                    current = {select.Int(0), select.Int(1), static_cast<std::uint64_t>(select.Int(2)),
                               static_cast<std::uint64_t>(select.Int(3))};
            }
            if (current.end <= at) current = {at, at + charge.limit.window.count(), 0, 0};
            if (current.count + 1 > charge.limit.count || current.bytes + charge.bytes > charge.limit.bytes)
                return charge.key;
            current.count += 1;
            current.bytes += charge.bytes;
        }
        for (const auto& [key, current] : usage) {
            auto upsert = db.Query(
                "INSERT INTO quota_usage (key, window_start, window_end, count, bytes) VALUES (?1, ?2, ?3, ?4, ?5) "
                "ON CONFLICT (key) DO UPDATE SET window_start = ?2, window_end = ?3, count = ?4, bytes = ?5");
            upsert.Bind(1, key).Bind(2, current.start).Bind(3, current.end);
            upsert.Bind(4, static_cast<std::int64_t>(current.count))
                .Bind(5, static_cast<std::int64_t>(current.bytes))
                .Step();
        }
        return std::nullopt;
    }

    // False, inserting nothing, when a batch of that identifier is already stored.
    static bool InsertBatch(Connection& db, const IngestBatch& batch) {
        auto insertBatch = db.Query(
            "INSERT INTO ingest_batches (id, provider, package, platform, app_version, device_digest, session, "
            "received) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (id) DO NOTHING RETURNING id");
        insertBatch.Bind(1, batch.batchId).Bind(2, batch.provider).Bind(3, batch.package);
        insertBatch.Bind(4, batch.platform).Bind(5, batch.appVersion).Bind(6, batch.deviceDigest);
        if (!insertBatch.Bind(7, batch.session).Bind(8, NowUtc()).Step()) return false;
        for (const auto& event : batch.events) {
            auto insertEvent = db.Query(
                "INSERT INTO analytics_events (batch_id, seq, time, name, params, kind) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            insertEvent.Bind(1, batch.batchId).Bind(2, event.seq).Bind(3, event.time).Bind(4, event.name);
            insertEvent.Bind(5, event.params).Bind(6, event.kind).Step();
        }
        AddSums(db, batch);
        return true;
    }

    static Use& BindQuery(Use& select, const ActivityQuery& query) {
        select.Bind(1, query.source.package).Bind(2, query.source.platform).Bind(3, query.source.provider);
        return select.Bind(4, query.firstDay).Bind(5, query.lastDay);
    }

    // Within the batch's transaction, so the sums never count a batch twice or miss one.
    static void AddSums(Connection& db, const IngestBatch& batch) {
        const BatchSums sums = SumBatch(batch);
        const auto& source = sums.source;
        auto bindSource = [&](Use& use) -> Use& {
            return use.Bind(1, source.package).Bind(2, source.platform).Bind(3, source.provider);
        };
        for (const auto& [key, count] : sums.events) {
            auto upsert = db.Query(
                "INSERT INTO daily_events VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                "ON CONFLICT DO UPDATE SET count = count + ?6");
            bindSource(upsert).Bind(4, key.first).Bind(5, key.second).Bind(6, count).Step();
        }
        for (const auto& day : sums.days) {
            auto session = db.Query("INSERT OR IGNORE INTO daily_sessions VALUES (?1, ?2, ?3, ?4, ?5)");
            bindSource(session).Bind(4, day).Bind(5, batch.session).Step();
            auto device = db.Query("INSERT OR IGNORE INTO daily_devices VALUES (?1, ?2, ?3, ?4, ?5)");
            bindSource(device).Bind(4, day).Bind(5, batch.deviceDigest).Step();
        }
        for (const auto& [key, count] : sums.parameters) {
            auto upsert = db.Query(
                "INSERT INTO daily_parameters VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                "ON CONFLICT DO UPDATE SET count = count + ?8");
            bindSource(upsert).Bind(4, std::get<0>(key)).Bind(5, std::get<1>(key)).Bind(6, std::get<2>(key));
            upsert.Bind(7, std::get<3>(key)).Bind(8, count).Step();
        }
        for (const auto& [key, day] : sums.levels) {
            auto upsert = db.Query(
                "INSERT INTO level_devices VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
                "ON CONFLICT DO UPDATE SET day = max(day, ?7)");
            bindSource(upsert).Bind(4, key.first).Bind(5, std::int64_t{key.second}).Bind(6, batch.deviceDigest);
            upsert.Bind(7, day).Step();
        }
        const std::string now = NowUtc();
        auto session = db.Query(
            "INSERT INTO client_sessions VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7) "
            "ON CONFLICT DO UPDATE SET app_version = ?5, last_seen = ?6, events = events + ?7");
        bindSource(session).Bind(4, batch.session).Bind(5, batch.appVersion).Bind(6, now).Bind(7, sums.counted).Step();
    }

    static std::optional<std::string> ReadConfig(Connection& db, const AppKey& app, ConfigKind kind) {
        auto select = db.Query("SELECT document FROM app_config WHERE package = ?1 AND platform = ?2 AND kind = ?3");
        select.Bind(1, app.package).Bind(2, app.platform).Bind(3, ConfigKindName(kind));
        if (!select.Step()) return std::nullopt;
        return select.Text(0);
    }

    static bool WriteConfig(Connection& db, const AppKey& app, ConfigKind kind, const std::string& document) {
        auto upsert = db.Query(
            "INSERT INTO app_config (package, platform, kind, document, updated) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT (package, platform, kind) DO UPDATE SET document = ?4, updated = ?5");
        upsert.Bind(1, app.package).Bind(2, app.platform).Bind(3, ConfigKindName(kind));
        return upsert.Bind(4, document).Bind(5, NowUtc()).Step();
    }

    // In one write transaction, so an instance opening the database at the same time waits
    // and then finds it migrated rather than taking the same steps again.
    static void Migrate(Connection& db) {
        constexpr int latest = static_cast<int>(std::size(kMigrations));
        db.Transaction([&] {
            const std::int64_t current = [&] {
                auto version = db.Query("PRAGMA user_version");
                version.Step();
                return version.Int(0);
            }();
            if (current > latest)
                throw std::runtime_error("the database was made by a newer tarvo-backend (schema " +
                                         std::to_string(current) + ", this one knows up to " +
                                         std::to_string(latest) + ")");
            for (auto step = current; step < latest; ++step) {
                db.Execute(kMigrations[step]);
                db.Execute(("PRAGMA user_version = " + std::to_string(step + 1)).c_str());
            }
            return true;
        });
    }

    ino_t Inode() const { return InodeOf(file_); }

    std::filesystem::path file_;
    ino_t inode_ = 0;
    // Before the connections: they tell it of their commits until they are gone.
    std::unique_ptr<Checkpointer> checkpointer_;
    std::mutex writerLock_;
    std::unique_ptr<Connection> writer_;
    std::unique_ptr<storage_rows::ConnectionPool<Connection>> pool_;
    std::shared_ptr<ConfigWatchers> watchers_ = std::make_shared<ConfigWatchers>();
};

}  // namespace

// These names are stored in the `kind` column and are part of its key; after a change to one,
// existing rows would no longer be found.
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
    // Reached only by a value outside the enumeration.
    return "?";
}

// Searches through ConfigKindName, so the two directions cannot disagree, but a new kind must be
// added to this list to be recognised.
std::optional<ConfigKind> ConfigKindFromName(std::string_view name) {
    for (auto kind :
         {ConfigKind::PreConfiguration, ConfigKind::Advertising, ConfigKind::HouseAdvertising, ConfigKind::Editor})
        if (name == ConfigKindName(kind)) return kind;
    return std::nullopt;
}

std::unique_ptr<Storage> OpenSqliteStorage(const std::filesystem::path& dataDirectory, OpenMode mode,
                                           std::size_t connections) {
    const auto file = dataDirectory / "backend.sqlite3";
    if (mode == OpenMode::ExistingOnly) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            throw NoDataError("no data in " + dataDirectory.string() + " (no " + file.filename().string() +
                              "; nothing has been served or set there yet)");
    } else {
        std::error_code error;
        std::filesystem::create_directories(dataDirectory, error);
        if (error) throw std::runtime_error("cannot create " + dataDirectory.string() + ": " + error.message());
    }
    return std::make_unique<SqliteStorage>(file, mode, connections);
}

}  // namespace backend
