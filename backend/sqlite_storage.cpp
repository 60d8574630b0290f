/*
 * Keeps configurations, token hashes, analytics sessions with their events, and a bounded request
 * journal in one SQLite file. OpenSqliteStorage creates the directory and opens the database; the
 * constructor sets the connection up and migrates the schema before other calls can arrive. After
 * that each operation prepares a short-lived Statement, binds its values and steps it, and
 * database errors met in preparing or stepping are thrown as std::runtime_error. Connection
 * settings must come before the migration, and each Statement must be gone before the connection
 * closes.
 */
#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "backend/storage.hpp"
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
};

// Owns one prepared statement and finalizes it on destruction; a copy would finalize it twice, so
// copying is deleted. Parameters count from 1, columns from 0. Bind returns the object so that
// calls can be chained up to Step.
class Statement {
public:
    // Only the first statement in `sql` is compiled, so scripts of several go through Execute
    // instead. On failure SQLite leaves the handle null and there is nothing to finalize.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy. SetConfig needs that: it binds a
        // temporary string in one statement and steps in the next, when the temporary is gone.
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, int value) {
        sqlite3_bind_int(statement_, index, value);
        return *this;
    }
    // True while a row is there to read.
    bool Step() {
        // An INSERT, UPDATE or DELETE runs to its end in one call and returns false, so callers
        // that write ignore the result. A violated constraint arrives here as an exception.
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
    }
    std::string Text(int column) const {
        // The pointer lasts only until the next step or finalize, hence the copy. The length is
        // asked for after the text, when it counts the bytes of that same text; NULL reads as an
        // empty string.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : "";
    }
    int Int(int column) const { return sqlite3_column_int(statement_, column); }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// All operations share one connection. It is opened with SQLITE_OPEN_FULLMUTEX, so SQLite
// serializes the calls made on it from several threads.
class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails. It carries the reason,
            // so the text is copied before the handle is closed; a null handle means that memory
            // ran out.
            const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + file.string() + ": " + reason);
        }
        sqlite3_busy_timeout(db_, 5000);
        Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
        Migrate();
    }
    ~SqliteStorage() override { sqlite3_close(db_); }

    // Package, platform and kind form the primary key, so at most one row matches; no row means
    // that nothing was set for this app.
    std::optional<std::string> Config(const AppKey& app, ConfigKind kind) override {
        Statement select(db_, "SELECT document FROM app_config WHERE package = ?1 AND platform = ?2 AND kind = ?3");
        select.Bind(1, app.package).Bind(2, app.platform).Bind(3, std::string(ConfigKindName(kind)));
        if (!select.Step()) return std::nullopt;
        return select.Text(0);
    }

    // Relies on that same primary key: a second call for the same app and kind replaces the
    // document and its time instead of adding a row.
    void SetConfig(const AppKey& app, ConfigKind kind, const std::string& document) override {
        Statement upsert(
            db_,
            "INSERT INTO app_config (package, platform, kind, document, updated) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT (package, platform, kind) DO UPDATE SET document = ?4, updated = ?5");
        upsert.Bind(1, app.package).Bind(2, app.platform).Bind(3, std::string(ConfigKindName(kind)));
        upsert.Bind(4, document).Bind(5, NowUtc()).Step();
    }

    // The hash is the primary key, so adding the same one twice throws.
    void AddToken(const std::string& tokenHash, const std::string& package) override {
        Statement insert(db_, "INSERT INTO api_tokens (hash, package, created) VALUES (?1, ?2, ?3)");
        insert.Bind(1, tokenHash).Bind(2, package).Bind(3, NowUtc()).Step();
    }

    // Hash and package are tested in one query, so an unknown token and a token for another
    // package look alike to the caller.
    bool TokenAllows(const std::string& tokenHash, const std::string& package) override {
        Statement select(db_, "SELECT 1 FROM api_tokens WHERE hash = ?1 AND (package = '' OR package = ?2)");
        return select.Bind(1, tokenHash).Bind(2, package).Step();
    }

    // The id must be new: a repeated one breaks the primary key and throws.
    void OpenSession(const std::string& sessionId, const SessionInfo& info) override {
        Statement insert(db_,
                         "INSERT INTO sessions (id, project_id, project_version, platform, device, version, created) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        insert.Bind(1, sessionId).Bind(2, info.projectId).Bind(3, info.projectVersion).Bind(4, info.platform);
        insert.Bind(5, info.device).Bind(6, info.version).Bind(7, NowUtc()).Step();
    }

    bool HasSession(const std::string& sessionId) override {
        Statement select(db_, "SELECT 1 FROM sessions WHERE id = ?1");
        return select.Bind(1, sessionId).Step();
    }

    // The session must exist already, or the foreign key makes the insert throw.
    void AddEvents(const std::string& sessionId, const std::string& document) override {
        Statement insert(db_, "INSERT INTO events (session_id, document, received) VALUES (?1, ?2, ?3)");
        insert.Bind(1, sessionId).Bind(2, document).Bind(3, NowUtc()).Step();
    }

    // Ids grow with each insert, so the events come back in the order they arrived. An unknown
    // session gives an empty list.
    std::vector<std::string> Events(const std::string& sessionId) override {
        Statement select(db_, "SELECT document FROM events WHERE session_id = ?1 ORDER BY id");
        select.Bind(1, sessionId);
        std::vector<std::string> documents;
        while (select.Step()) documents.push_back(select.Text(0));
        return documents;
    }

    void Journal(const JournalEntry& entry) override {
        Statement insert(db_,
                         "INSERT INTO requests (time, method, target, status, fields, device_id, user_id) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        insert.Bind(1, entry.time).Bind(2, entry.method).Bind(3, entry.target).Bind(4, entry.status);
        // The field names are packed into one column as a JSON array, which LastRequests unpacks.
        insert.Bind(5, nlohmann::json(entry.fields).dump()).Bind(6, entry.deviceId).Bind(7, entry.userId).Step();
        // Trimming follows the insert, so the new row counts. With a highest id of 10250 the rows
        // up to 250 go and 251 to 10250 stay, which is 10000 rows; until the highest id passes
        // 10000 nothing is deleted.
        Statement trim(db_, "DELETE FROM requests WHERE id <= (SELECT MAX(id) FROM requests) - ?1");
        trim.Bind(1, kJournalKept).Step();
    }

    std::vector<JournalEntry> LastRequests(int count) override {
        // The inner query takes the newest rows, the outer one puts them back in order of arrival:
        // with ids 1 to 10 and a count of 3 the result is 8, 9, 10. SQLite reads a negative LIMIT
        // as no limit.
        Statement select(db_,
                         "SELECT time, method, target, status, fields, device_id, user_id FROM "
                         "(SELECT * FROM requests ORDER BY id DESC LIMIT ?1) ORDER BY id");
        select.Bind(1, count);
        std::vector<JournalEntry> entries;
        while (select.Step()) {
            JournalEntry entry{select.Text(0), select.Text(1), select.Text(2), select.Int(3), {},
                               select.Text(5), select.Text(6)};
            // A column that does not hold a JSON array leaves the entry without field names rather
            // than failing the whole listing.
            const auto fields = nlohmann::json::parse(select.Text(4), nullptr, false);
            if (fields.is_array())
                for (const auto& field : fields)
                    if (field.is_string()) entry.fields.push_back(field.get<std::string>());
            entries.push_back(std::move(entry));
        }
        return entries;
    }

private:
    // Runs a script of one or more statements, without parameters or results. SQLite allocates the
    // error text, so it is copied before being freed.
    void Execute(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string reason = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error("database: " + reason);
        }
    }

    void Migrate() {
        Statement version(db_, "PRAGMA user_version");
        version.Step();
        // SQLite keeps this number in the file and starts it at 0. A new database thus begins at
        // step 0, and after the last step the number equals the count of migrations.
        const int current = version.Int(0);
        constexpr int latest = static_cast<int>(std::size(kMigrations));
        // A schema from a later build may differ from what the queries here expect, so the
        // database is refused rather than used.
        if (current > latest)
            throw std::runtime_error("the database was made by a newer tarvo-backend (schema " +
                                     std::to_string(current) + ")");
        for (int step = current; step < latest; ++step) {
            // The step and its new version number commit together, so a failure leaves the
            // database at the last completed version and the next start resumes there. IMMEDIATE
            // takes the write lock at the start instead of midway.
            Execute("BEGIN IMMEDIATE");
            try {
                Execute(kMigrations[step]);
                Execute(("PRAGMA user_version = " + std::to_string(step + 1)).c_str());
                Execute("COMMIT");
            } catch (...) {
                // Called directly rather than through Execute, so a failing rollback cannot
                // replace the exception being rethrown.
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
    }

    sqlite3* db_ = nullptr;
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

std::unique_ptr<Storage> OpenSqliteStorage(const std::filesystem::path& dataDirectory) {
    std::error_code error;
    // A directory that already exists is not an error.
    std::filesystem::create_directories(dataDirectory, error);
    if (error) throw std::runtime_error("cannot create " + dataDirectory.string() + ": " + error.message());
    return std::make_unique<SqliteStorage>(dataDirectory / "backend.sqlite3");
}

}  // namespace backend
