// The storage on a PostgreSQL server that several instances share. Whatever a client may send
// as bytes of its own (session fields, the journal's target and identifiers) is kept as bytea,
// so it is stored as sent; text columns sort bytewise ("C"), as SQLite's do.
#include <algorithm>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "backend/postgres_connection.hpp"
#include "backend/storage.hpp"
#include "backend/storage_rows.hpp"
#include "backend/utc_time.hpp"

namespace backend {
namespace {

constexpr int kJournalKept = 10000;

// Each step brings the schema from version N to N + 1, in the transaction that holds the
// migration's lock.
constexpr const char* kMigrations[] = {
    R"(CREATE TABLE tarvo_schema (version integer NOT NULL);
       CREATE TABLE app_config (package text COLLATE "C" NOT NULL, platform text COLLATE "C" NOT NULL,
                                kind text COLLATE "C" NOT NULL, document text NOT NULL,
                                updated text COLLATE "C" NOT NULL, PRIMARY KEY (package, platform, kind));
       CREATE TABLE api_tokens (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                                hash text COLLATE "C" NOT NULL UNIQUE, package text COLLATE "C" NOT NULL,
                                created text COLLATE "C" NOT NULL, last_used text COLLATE "C" NOT NULL DEFAULT '');
       CREATE TABLE sessions (seq bigint GENERATED ALWAYS AS IDENTITY UNIQUE, id bytea PRIMARY KEY,
                              project_id bytea NOT NULL, project_version bytea NOT NULL, platform bytea NOT NULL,
                              device bytea NOT NULL, version bytea NOT NULL, device_digest text COLLATE "C" NOT NULL,
                              created text COLLATE "C" NOT NULL);
       CREATE INDEX sessions_by_created ON sessions (created);
       CREATE TABLE events (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                            session_id bytea NOT NULL REFERENCES sessions (id), document text NOT NULL,
                            received text COLLATE "C" NOT NULL);
       CREATE INDEX events_by_session ON events (session_id, id);
       CREATE INDEX events_by_received ON events (received);
       CREATE TABLE requests (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, time text COLLATE "C" NOT NULL,
                              method bytea NOT NULL, target bytea NOT NULL, status integer NOT NULL,
                              fields text NOT NULL, device_id bytea NOT NULL, user_id bytea NOT NULL);
       CREATE INDEX requests_by_time ON requests (time);
       CREATE TABLE ingest_batches (id text COLLATE "C" PRIMARY KEY, provider text COLLATE "C" NOT NULL,
                                    package text COLLATE "C" NOT NULL, platform text COLLATE "C" NOT NULL,
                                    app_version text COLLATE "C" NOT NULL, device_digest text COLLATE "C" NOT NULL,
                                    session text COLLATE "C" NOT NULL, received text COLLATE "C" NOT NULL);
       CREATE INDEX ingest_batches_by_session ON ingest_batches (session);
       CREATE INDEX ingest_batches_by_received ON ingest_batches (received);
       CREATE TABLE analytics_events (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                                      batch_id text COLLATE "C" NOT NULL REFERENCES ingest_batches (id),
                                      seq bigint NOT NULL, time text COLLATE "C" NOT NULL,
                                      name text COLLATE "C" NOT NULL, params text NOT NULL,
                                      kind text COLLATE "C" NOT NULL, UNIQUE (batch_id, seq));
       CREATE INDEX analytics_events_by_time ON analytics_events (time, id);
       CREATE TABLE quota_usage (key bytea PRIMARY KEY, window_start bigint NOT NULL, window_end bigint NOT NULL,
                                 count bigint NOT NULL, bytes bigint NOT NULL);
       CREATE INDEX quota_usage_by_end ON quota_usage (window_end);)",
};

std::int64_t Seconds(std::chrono::system_clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return hex;
}

// LIMIT takes no negative count; SQLite reads one as "no limit", and so does this storage.
std::int64_t Limit(int count) { return count < 0 ? std::numeric_limits<std::int64_t>::max() : count; }

class PostgresStorage final : public Storage {
    // Runs `work` on a connection of its own, made again first if the server dropped it.
    template <class Work>
    auto Run(Work&& work) {
        return pool_->Run([&](PostgresConnection& db) {
            db.EnsureConnected();
            return work(db);
        });
    }

public:
    PostgresStorage(const std::string& url, OpenMode mode, std::size_t connections) {
        auto first = std::make_unique<PostgresConnection>(url);
        Migrate(*first, url, mode);
        std::vector<std::unique_ptr<PostgresConnection>> all;
        all.push_back(std::move(first));
        for (std::size_t i = 1; i < std::max<std::size_t>(connections, 1); ++i)
            all.push_back(std::make_unique<PostgresConnection>(url));
        pool_ = std::make_unique<storage_rows::ConnectionPool<PostgresConnection>>(std::move(all));
    }

    std::size_t Connections() const override { return pool_->size(); }

    void Check() override {
        Run([](PostgresConnection& db) { return db.Query("SELECT count(*) FROM tarvo_schema").Step(); });
    }

    std::optional<std::string> Config(const AppKey& app, ConfigKind kind) override {
        return Run([&](PostgresConnection& db) { return ReadConfig(db, app, kind); });
    }

    void SetConfig(const AppKey& app, ConfigKind kind, const std::string& document) override {
        Run([&](PostgresConnection& db) { return WriteConfig(db, app, kind, document); });
    }

    void UpdateConfig(const AppKey& app, ConfigKind kind,
                      const std::function<std::string(const std::optional<std::string>&)>& change) override {
        Run([&](PostgresConnection& db) {
            return db.Transaction([&] {
                // Two instances merging into the same document take turns; the row may not exist yet.
                db.Query("SELECT pg_advisory_xact_lock(hashtextextended(concat_ws('/', $1::text, $2::text, $3::text), "
                         "0))")
                    .Bind(app.package)
                    .Bind(app.platform)
                    .Bind(ConfigKindName(kind))
                    .Step();
                return WriteConfig(db, app, kind, change(ReadConfig(db, app, kind)));
            });
        });
    }

    std::int64_t AddToken(const std::string& tokenHash, const std::string& package) override {
        return Run([&](PostgresConnection& db) {
            auto insert = db.Query("INSERT INTO api_tokens (hash, package, created) VALUES ($1, $2, $3) RETURNING id");
            insert.Bind(tokenHash).Bind(package).Bind(NowUtc()).Step();
            return insert.Int(0);
        });
    }

    bool TokenAllows(const std::string& tokenHash, const std::string& package) override {
        return Run([&](PostgresConnection& db) {
            return db
                .Query(
                    "UPDATE api_tokens SET last_used = $3 WHERE hash = $1 AND (package = '' OR package = $2) "
                    "RETURNING id")
                .Bind(tokenHash)
                .Bind(package)
                .Bind(NowUtc())
                .Step();
        });
    }

    std::vector<TokenRecord> Tokens() override {
        return Run([](PostgresConnection& db) {
            auto select = db.Query("SELECT id, package, created, last_used FROM api_tokens ORDER BY id");
            return storage_rows::ReadTokens(select);
        });
    }

    bool RevokeToken(std::int64_t id) override {
        return Run([&](PostgresConnection& db) {
            return db.Query("DELETE FROM api_tokens WHERE id = $1 RETURNING id").Bind(id).Step();
        });
    }

    void OpenSession(const std::string& sessionId, const SessionInfo& info) override {
        Run([&](PostgresConnection& db) {
            auto insert = db.Query(
                "INSERT INTO sessions (id, project_id, project_version, platform, device, version, device_digest, "
                "created) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)");
            insert.Bind(sessionId).Bind(info.projectId).Bind(info.projectVersion).Bind(info.platform);
            return insert.Bind(info.device).Bind(info.version).Bind(info.deviceDigest).Bind(NowUtc()).Affected();
        });
    }

    std::optional<SessionInfo> FindSession(const std::string& sessionId) override {
        return Run([&](PostgresConnection& db) -> std::optional<SessionInfo> {
            auto select = db.Query(
                "SELECT project_id, project_version, platform, device, version, device_digest FROM sessions "
                "WHERE id = $1");
            if (!select.Bind(sessionId).Step()) return std::nullopt;
            return storage_rows::SessionOf(select, 0);
        });
    }

    void AddEvents(const std::string& sessionId, const std::string& document) override {
        Run([&](PostgresConnection& db) {
            return db.Query("INSERT INTO events (session_id, document, received) VALUES ($1, $2, $3)")
                .Bind(sessionId)
                .Bind(document)
                .Bind(NowUtc())
                .Affected();
        });
    }

    std::vector<std::string> Events(const std::string& sessionId) override {
        return Run([&](PostgresConnection& db) {
            auto select = db.Query("SELECT document FROM events WHERE session_id = $1 ORDER BY id");
            select.Bind(sessionId);
            return storage_rows::ReadTexts(select);
        });
    }

    std::vector<SessionRecord> LastSessions(int count) override {
        return Run([&](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT s.project_id, s.project_version, s.platform, s.device, s.version, s.device_digest, s.id, "
                "s.created, (SELECT count(*) FROM events e WHERE e.session_id = s.id), "
                "(SELECT max(received) FROM events e WHERE e.session_id = s.id) "
                "FROM (SELECT * FROM sessions ORDER BY seq DESC LIMIT $1) s ORDER BY s.seq");
            select.Bind(Limit(count));
            return storage_rows::ReadSessions(select);
        });
    }

    bool StoreBatch(const IngestBatch& batch) override {
        auto events = nlohmann::json::array();
        for (const auto& event : batch.events)
            events.push_back(
                {{"seq", event.seq}, {"time", event.time}, {"name", event.name}, {"params", event.params},
                 {"kind", event.kind}});
        const std::string rows = events.dump();
        return Run([&](PostgresConnection& db) {
            return db.Transaction([&] {
                // The first insert claims the identifier: an instance storing the same batch at
                // the same time waits here for this one, then stores nothing.
                auto claim = db.Query(
                    "INSERT INTO ingest_batches (id, provider, package, platform, app_version, device_digest, session, "
                    "received) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (id) DO NOTHING RETURNING id");
                claim.Bind(batch.batchId).Bind(batch.provider).Bind(batch.package).Bind(batch.platform);
                claim.Bind(batch.appVersion).Bind(batch.deviceDigest).Bind(batch.session).Bind(NowUtc());
                if (!claim.Step()) return false;
                db.Query(
                      "INSERT INTO analytics_events (batch_id, seq, time, name, params, kind) "
                      "SELECT $1, (e.value->>'seq')::bigint, e.value->>'time', e.value->>'name', e.value->>'params', "
                      "e.value->>'kind' FROM json_array_elements($2::json) WITH ORDINALITY AS e(value, n) ORDER BY e.n")
                    .Bind(batch.batchId)
                    .Bind(rows)
                    .Affected();
                return true;
            });
        });
    }

    std::vector<AnalyticsEvent> LastAnalyticsEvents(int count) override {
        return Run([&](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT e.time, b.provider, b.session, e.name, e.params, e.kind FROM "
                "(SELECT * FROM analytics_events ORDER BY time DESC, id DESC LIMIT $1) e "
                "JOIN ingest_batches b ON b.id = e.batch_id ORDER BY e.time, e.id");
            select.Bind(Limit(count));
            return storage_rows::ReadEvents(select);
        });
    }

    std::vector<AnalyticsEvent> SessionAnalyticsEvents(const std::string& session) override {
        return Run([&](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT e.time, b.provider, b.session, e.name, e.params, e.kind FROM analytics_events e "
                "JOIN ingest_batches b ON b.id = e.batch_id WHERE b.session = $1 ORDER BY e.time, e.id");
            select.Bind(session);
            return storage_rows::ReadEvents(select);
        });
    }

    std::vector<AnalyticsCount> AnalyticsSummary() override {
        return Run([](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT substr(e.time, 1, 10) AS day, e.name, "
                "count(*) FILTER (WHERE b.provider = 'flurry'), count(*) FILTER (WHERE b.provider = 'engine'), "
                "count(DISTINCT b.device_digest) "
                "FROM analytics_events e JOIN ingest_batches b ON b.id = e.batch_id "
                "WHERE e.kind <> 'end' GROUP BY day, e.name ORDER BY day, e.name");
            return storage_rows::ReadCounts(select);
        });
    }

    std::optional<std::string> Charge(const std::vector<QuotaCharge>& charges,
                                      std::chrono::system_clock::time_point now) override {
        const std::int64_t at = Seconds(now);
        struct Usage {
            std::int64_t start = 0, end = 0;
            std::uint64_t count = 0, bytes = 0;
        };
        try {
            return Run([&](PostgresConnection& db) {
                return db.Transaction([&]() -> std::optional<std::string> {
                    // Each counter's row is locked (made when missing) before any is judged, in
                    // the order of the keys, so two instances charging the same keys never
                    // deadlock and never count on a stale value.
                    std::map<std::string, Usage> usage;
                    for (const auto& charge : charges) usage.emplace(charge.key, Usage{});
                    for (auto& [key, current] : usage) {
                        auto lock = db.Query(
                            "INSERT INTO quota_usage (key, window_start, window_end, count, bytes) "
                            "VALUES ($1, 0, 0, 0, 0) ON CONFLICT (key) DO UPDATE SET key = EXCLUDED.key "
                            "RETURNING window_start, window_end, count, bytes");
                        lock.Bind(key).Step();
                        if (lock.Int(1) > at)
                            current = {lock.Int(0), lock.Int(1), static_cast<std::uint64_t>(lock.Int(2)),
                                       static_cast<std::uint64_t>(lock.Int(3))};
                    }
                    for (const auto& charge : charges) {
                        auto& current = usage[charge.key];
                        if (current.end <= at) current = {at, at + charge.limit.window.count(), 0, 0};
                        if (current.count + 1 > charge.limit.count || current.bytes + charge.bytes > charge.limit.bytes)
                            throw Refused{charge.key};
                        current.count += 1;
                        current.bytes += charge.bytes;
                    }
                    for (const auto& [key, current] : usage)
                        db.Query(
                              "UPDATE quota_usage SET window_start = $2, window_end = $3, count = $4, bytes = $5 "
                              "WHERE key = $1")
                            .Bind(key)
                            .Bind(current.start)
                            .Bind(current.end)
                            .Bind(static_cast<std::int64_t>(current.count))
                            .Bind(static_cast<std::int64_t>(current.bytes))
                            .Affected();
                    return std::nullopt;
                });
            });
        } catch (const Refused& refused) {
            return refused.key;
        }
    }

    void AppendJournal(const std::vector<JournalEntry>& entries) override {
        if (entries.empty()) return;
        // One statement for the whole batch; what a client sent travels as hexadecimal.
        auto rows = nlohmann::json::array();
        for (const auto& entry : entries)
            rows.push_back({{"time", entry.time},
                            {"method", Hex(entry.method)},
                            {"target", Hex(entry.target)},
                            {"status", entry.status},
                            {"fields", storage_rows::FieldsText(entry.fields)},
                            {"device_id", Hex(entry.deviceId)},
                            {"user_id", Hex(entry.userId)}});
        const std::string batch = rows.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        Run([&](PostgresConnection& db) {
            return db.Transaction([&] {
                db.Query(
                      "INSERT INTO requests (time, method, target, status, fields, device_id, user_id) "
                      "SELECT r.value->>'time', decode(r.value->>'method', 'hex'), decode(r.value->>'target', 'hex'), "
                      "(r.value->>'status')::integer, r.value->>'fields', decode(r.value->>'device_id', 'hex'), "
                      "decode(r.value->>'user_id', 'hex') "
                      "FROM json_array_elements($1::json) WITH ORDINALITY AS r(value, n) ORDER BY r.n")
                    .Bind(batch)
                    .Affected();
                // Identifiers have gaps (a transaction rolled back still used its own), so the
                // cut is by position, not by arithmetic on them.
                return db
                    .Query(
                        "DELETE FROM requests WHERE id < "
                        "(SELECT id FROM requests ORDER BY id DESC OFFSET $1 LIMIT 1)")
                    .Bind(std::int64_t{kJournalKept - 1})
                    .Affected();
            });
        });
    }

    std::vector<JournalEntry> LastRequests(int count) override {
        return Run([&](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT time, method, target, status, fields, device_id, user_id FROM "
                "(SELECT * FROM requests ORDER BY id DESC LIMIT $1) r ORDER BY id");
            select.Bind(Limit(count));
            return storage_rows::ReadJournal(select);
        });
    }

    Removed RemoveOlderThan(std::chrono::system_clock::time_point cutoff,
                            std::chrono::system_clock::time_point now) override {
        const std::string before = UtcStamp(cutoff);
        return Run([&](PostgresConnection& db) {
            return db.Transaction([&] {
                Removed removed;
                auto changes = [&](const char* sql, auto bound) { return db.Query(sql).Bind(bound).Affected(); };
                removed.events = changes(
                    "DELETE FROM events WHERE received < $1 OR session_id IN "
                    "(SELECT id FROM sessions WHERE created < $1)",
                    std::string_view(before));
                removed.sessions = changes("DELETE FROM sessions WHERE created < $1", std::string_view(before));
                changes(
                    "DELETE FROM analytics_events WHERE batch_id IN (SELECT id FROM ingest_batches WHERE received < "
                    "$1)",
                    std::string_view(before));
                removed.batches = changes("DELETE FROM ingest_batches WHERE received < $1", std::string_view(before));
                removed.requests = changes("DELETE FROM requests WHERE time < $1", std::string_view(before));
                changes("DELETE FROM quota_usage WHERE window_end <= $1", Seconds(now));
                return removed;
            });
        });
    }

private:
    struct Refused {
        std::string key;
    };

    static std::optional<std::string> ReadConfig(PostgresConnection& db, const AppKey& app, ConfigKind kind) {
        auto select = db.Query("SELECT document FROM app_config WHERE package = $1 AND platform = $2 AND kind = $3");
        select.Bind(app.package).Bind(app.platform).Bind(ConfigKindName(kind));
        if (!select.Step()) return std::nullopt;
        return select.Text(0);
    }

    static std::int64_t WriteConfig(PostgresConnection& db, const AppKey& app, ConfigKind kind,
                                    const std::string& document) {
        return db
            .Query(
                "INSERT INTO app_config (package, platform, kind, document, updated) VALUES ($1, $2, $3, $4, $5) "
                "ON CONFLICT (package, platform, kind) DO UPDATE SET document = EXCLUDED.document, "
                "updated = EXCLUDED.updated")
            .Bind(app.package)
            .Bind(app.platform)
            .Bind(ConfigKindName(kind))
            .Bind(document)
            .Bind(NowUtc())
            .Affected();
    }

    // Under a lock of the whole database's, so instances started together on an empty one
    // take turns: the first creates the schema, the others find it made.
    static void Migrate(PostgresConnection& db, const std::string& url, OpenMode mode) {
        constexpr int latest = static_cast<int>(std::size(kMigrations));
        db.Transaction([&] {
            db.Execute("SELECT pg_advisory_xact_lock(1416786546, 1)");
            auto exists = db.Query("SELECT (to_regclass('tarvo_schema') IS NOT NULL)::integer");
            exists.Step();
            std::int64_t current = 0;
            if (exists.Int(0)) {
                auto version = db.Query("SELECT coalesce(max(version), 0) FROM tarvo_schema");
                version.Step();
                current = version.Int(0);
            } else if (mode == OpenMode::ExistingOnly) {
                throw NoDataError("no data in " + RedactedPostgresUrl(url) +
                                  " (no tables of tarvo-backend; nothing has been served or set there yet)");
            }
            if (current > latest)
                throw std::runtime_error("the database was made by a newer tarvo-backend (schema " +
                                         std::to_string(current) + ", this one knows up to " + std::to_string(latest) +
                                         ")");
            for (auto step = current; step < latest; ++step) db.Execute(kMigrations[step]);
            if (current < latest) {
                db.Execute("DELETE FROM tarvo_schema");
                db.Query("INSERT INTO tarvo_schema (version) VALUES ($1)").Bind(std::int64_t{latest}).Affected();
            }
            return true;
        });
    }

    std::unique_ptr<storage_rows::ConnectionPool<PostgresConnection>> pool_;
};

}  // namespace

bool IsPostgresUrl(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, OpenMode mode, std::size_t connections) {
    if (!IsPostgresUrl(url))
        throw std::runtime_error("not a PostgreSQL URL (postgresql://...): " + RedactedPostgresUrl(url));
    return std::make_unique<PostgresStorage>(url, mode, connections);
}

}  // namespace backend
