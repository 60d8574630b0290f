// The storage on a PostgreSQL server that several instances share. Whatever a client may send
// as bytes of its own (session fields, the journal's target and identifiers) is kept as bytea,
// so it is stored as sent; text columns sort bytewise ("C"), as SQLite's do.
#include <algorithm>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "backend/analytics_sums.hpp"
#include "backend/postgres_config_signal.hpp"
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
                                created text COLLATE "C" NOT NULL, last_used text COLLATE "C" NOT NULL DEFAULT '',
                                console integer NOT NULL DEFAULT 0);
       CREATE TABLE console_sessions (hash text COLLATE "C" PRIMARY KEY,
                                      token_id bigint NOT NULL REFERENCES api_tokens (id) ON DELETE CASCADE,
                                      expires bigint NOT NULL);
       CREATE INDEX console_sessions_by_token ON console_sessions (token_id);
       CREATE INDEX console_sessions_by_expiry ON console_sessions (expires);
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
       CREATE INDEX quota_usage_by_end ON quota_usage (window_end);
       CREATE TABLE daily_events (package text COLLATE "C" NOT NULL, platform text COLLATE "C" NOT NULL,
                                  provider text COLLATE "C" NOT NULL, day text COLLATE "C" NOT NULL,
                                  name text COLLATE "C" NOT NULL, count bigint NOT NULL,
                                  PRIMARY KEY (package, platform, provider, day, name));
       CREATE INDEX daily_events_by_day ON daily_events (day);
       CREATE TABLE daily_sessions (package text COLLATE "C" NOT NULL, platform text COLLATE "C" NOT NULL,
                                    provider text COLLATE "C" NOT NULL, day text COLLATE "C" NOT NULL,
                                    session text COLLATE "C" NOT NULL,
                                    PRIMARY KEY (package, platform, provider, day, session));
       CREATE INDEX daily_sessions_by_day ON daily_sessions (day);
       CREATE TABLE daily_devices (package text COLLATE "C" NOT NULL, platform text COLLATE "C" NOT NULL,
                                   provider text COLLATE "C" NOT NULL, day text COLLATE "C" NOT NULL,
                                   device_digest text COLLATE "C" NOT NULL,
                                   PRIMARY KEY (package, platform, provider, day, device_digest));
       CREATE INDEX daily_devices_by_day ON daily_devices (day);
       CREATE TABLE daily_parameters (package text COLLATE "C" NOT NULL, platform text COLLATE "C" NOT NULL,
                                      provider text COLLATE "C" NOT NULL, day text COLLATE "C" NOT NULL,
                                      name text COLLATE "C" NOT NULL, key text COLLATE "C" NOT NULL,
                                      value text COLLATE "C" NOT NULL, count bigint NOT NULL,
                                      PRIMARY KEY (package, platform, provider, day, name, key, value));
       CREATE INDEX daily_parameters_by_day ON daily_parameters (day);
       CREATE TABLE level_devices (package text COLLATE "C" NOT NULL, platform text COLLATE "C" NOT NULL,
                                   provider text COLLATE "C" NOT NULL, level bigint NOT NULL, finished integer NOT NULL,
                                   device_digest text COLLATE "C" NOT NULL, day text COLLATE "C" NOT NULL,
                                   PRIMARY KEY (package, platform, provider, level, finished, device_digest));
       CREATE INDEX level_devices_by_day ON level_devices (day);
       CREATE TABLE client_sessions (seq bigint GENERATED ALWAYS AS IDENTITY, package text COLLATE "C" NOT NULL,
                                     platform text COLLATE "C" NOT NULL, provider text COLLATE "C" NOT NULL,
                                     session text COLLATE "C" NOT NULL, app_version text COLLATE "C" NOT NULL,
                                     first_seen text COLLATE "C" NOT NULL, last_seen text COLLATE "C" NOT NULL,
                                     events bigint NOT NULL, PRIMARY KEY (package, platform, provider, session));
       CREATE INDEX client_sessions_by_last_seen ON client_sessions (package, platform, provider, last_seen);
       CREATE INDEX client_sessions_by_seen ON client_sessions (last_seen);)",
    // Every change of a configuration document, whoever makes it, tells the listening instances
    // when it commits.
    R"(CREATE FUNCTION tarvo_config_changed() RETURNS trigger LANGUAGE plpgsql AS
           $$ BEGIN PERFORM pg_notify('tarvo_config', ''); RETURN NULL; END $$;
       CREATE TRIGGER app_config_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON app_config
           FOR EACH STATEMENT EXECUTE FUNCTION tarvo_config_changed();)",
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
    PostgresStorage(const std::string& url, OpenMode mode, std::size_t connections) : url_(url) {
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
        watchers_->RefreshAll();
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
        watchers_->RefreshAll();
    }

    std::unique_ptr<ConfigWatch> WatchConfigs(ConfigsSeen seen) override {
        return watchers_->Start(MakePostgresConfigSignal(url_), std::move(seen));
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
                    "UPDATE api_tokens SET last_used = $3 WHERE hash = $1 AND console = 0 "
                    "AND (package = '' OR package = $2) RETURNING id")
                .Bind(tokenHash)
                .Bind(package)
                .Bind(NowUtc())
                .Step();
        });
    }

    std::vector<TokenRecord> Tokens() override {
        return Run([](PostgresConnection& db) {
            auto select = db.Query("SELECT id, package, created, last_used, console FROM api_tokens ORDER BY id");
            return storage_rows::ReadTokens(select);
        });
    }

    std::int64_t AddConsoleToken(const std::string& tokenHash) override {
        return Run([&](PostgresConnection& db) {
            auto insert = db.Query(
                "INSERT INTO api_tokens (hash, package, created, console) VALUES ($1, '', $2, 1) RETURNING id");
            insert.Bind(tokenHash).Bind(NowUtc()).Step();
            return insert.Int(0);
        });
    }

    std::optional<std::int64_t> ConsoleToken(const std::string& tokenHash) override {
        return Run([&](PostgresConnection& db) -> std::optional<std::int64_t> {
            auto touch = db.Query("UPDATE api_tokens SET last_used = $2 WHERE hash = $1 AND console = 1 RETURNING id");
            if (!touch.Bind(tokenHash).Bind(NowUtc()).Step()) return std::nullopt;
            return touch.Int(0);
        });
    }

    void OpenConsoleSession(const std::string& sessionHash, std::int64_t tokenId,
                            std::chrono::system_clock::time_point expires) override {
        Run([&](PostgresConnection& db) {
            return db.Query("INSERT INTO console_sessions (hash, token_id, expires) VALUES ($1, $2, $3)")
                .Bind(sessionHash)
                .Bind(tokenId)
                .Bind(Seconds(expires))
                .Affected();
        });
    }

    bool ConsoleSessionValid(const std::string& sessionHash, std::chrono::system_clock::time_point now) override {
        return Run([&](PostgresConnection& db) {
            return db.Query("SELECT 1 FROM console_sessions WHERE hash = $1 AND expires > $2")
                .Bind(sessionHash)
                .Bind(Seconds(now))
                .Step();
        });
    }

    void CloseConsoleSession(const std::string& sessionHash) override {
        Run([&](PostgresConnection& db) {
            return db.Query("DELETE FROM console_sessions WHERE hash = $1").Bind(sessionHash).Affected();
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

    std::vector<BatchOutcome> StoreBatches(const std::vector<ChargedBatch>& batches,
                                           std::chrono::system_clock::time_point now) override {
        const std::int64_t at = Seconds(now);
        return Run([&](PostgresConnection& db) {
            return db.Transaction([&] {
                std::vector<BatchOutcome> outcomes;
                outcomes.reserve(batches.size());
                for (const auto& charged : batches) {
                    // Judging a charge makes its counters' rows: a refused batch leaves none behind.
                    if (!charged.charges.empty()) db.Execute("SAVEPOINT charge");
                    if (auto refused = ChargeWithin(db, charged.charges, at)) {
                        db.Execute("ROLLBACK TO SAVEPOINT charge");
                        outcomes.push_back({BatchOutcome::Kind::Refused, std::move(*refused)});
                    } else if (InsertBatch(db, charged.batch)) {
                        outcomes.push_back({BatchOutcome::Kind::Stored, {}});
                    } else {
                        outcomes.push_back({BatchOutcome::Kind::Duplicate, {}});
                    }
                }
                return outcomes;
            });
        });
    }

    // Row locks: one batch to a transaction, side by side on every connection, so two of them
    // never wait on each other's rows in opposite orders.
    BatchGrouping Grouping() const override { return {pool_->size(), 1}; }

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

    std::vector<AnalyticsEvent> FirstSessionEvents(const std::string& session, int count) override {
        return Run([&](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT e.time, b.provider, b.session, e.name, e.params, e.kind FROM analytics_events e "
                "JOIN ingest_batches b ON b.id = e.batch_id WHERE b.session = $1 ORDER BY e.time, e.id LIMIT $2");
            select.Bind(session).Bind(Limit(count));
            return storage_rows::ReadEvents(select);
        });
    }

    std::vector<AnalyticsSource> AnalyticsSources() override {
        return Run([](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT DISTINCT package, platform, provider FROM daily_events ORDER BY package, platform, provider");
            std::vector<AnalyticsSource> sources;
            while (select.Step()) sources.push_back({select.Text(0), select.Text(1), select.Text(2)});
            return sources;
        });
    }

    std::vector<DailyActivity> Activity(const ActivityQuery& query) override {
        return Run([&](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT d.day, "
                "(SELECT count(*) FROM daily_sessions s WHERE s.package = $1 AND s.platform = $2 AND s.provider = $3 "
                "AND s.day = d.day), "
                "(SELECT count(*) FROM daily_devices v WHERE v.package = $1 AND v.platform = $2 AND v.provider = $3 "
                "AND v.day = d.day), d.events "
                "FROM (SELECT day, sum(count)::bigint AS events FROM daily_events WHERE package = $1 AND platform = $2 "
                "AND provider = $3 AND day BETWEEN $4 AND $5 GROUP BY day) d ORDER BY d.day");
            BindQuery(select, query);
            std::vector<DailyActivity> days;
            while (select.Step()) days.push_back({select.Text(0), select.Int(1), select.Int(2), select.Int(3)});
            return days;
        });
    }

    std::vector<LevelReach> Levels(const AnalyticsSource& source) override {
        return Run([&](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT level, count(*) FILTER (WHERE finished = 0), count(*) FILTER (WHERE finished = 1) "
                "FROM level_devices WHERE package = $1 AND platform = $2 AND provider = $3 "
                "GROUP BY level ORDER BY level LIMIT 1000");
            select.Bind(source.package).Bind(source.platform).Bind(source.provider);
            std::vector<LevelReach> levels;
            while (select.Step()) levels.push_back({select.Int(0), select.Int(1), select.Int(2)});
            return levels;
        });
    }

    std::vector<EventFrequency> FrequentEvents(const ActivityQuery& query, const std::string& name,
                                               int count) override {
        return Run([&](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT name, sum(count)::bigint AS total FROM daily_events WHERE package = $1 AND platform = $2 "
                "AND provider = $3 AND day BETWEEN $4 AND $5 AND ($6::text = '' OR name = $6::text) "
                "GROUP BY name ORDER BY total DESC, name LIMIT $7");
            BindQuery(select, query).Bind(name).Bind(Limit(count));
            std::vector<EventFrequency> events;
            while (select.Step()) events.push_back({select.Text(0), select.Int(1)});
            return events;
        });
    }

    std::vector<ParameterFrequency> FrequentParameters(const ActivityQuery& query,
                                                       const std::vector<std::string>& names, int perName) override {
        if (names.empty()) return {};
        return Run([&](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT name, key, value, total FROM (SELECT name, key, value, sum(count)::bigint AS total, "
                "row_number() OVER (PARTITION BY name ORDER BY sum(count) DESC, key, value) AS rank "
                "FROM daily_parameters WHERE package = $1 AND platform = $2 AND provider = $3 "
                "AND day BETWEEN $4 AND $5 AND name IN (SELECT json_array_elements_text($6::json)) "
                "GROUP BY name, key, value) ranked WHERE rank <= $7 ORDER BY name, rank");
            BindQuery(select, query)
                .Bind(nlohmann::json(names).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                .Bind(Limit(perName));
            std::vector<ParameterFrequency> parameters;
            while (select.Step()) parameters.push_back({select.Text(0), select.Text(1), select.Text(2), select.Int(3)});
            return parameters;
        });
    }

    std::vector<ClientSession> RecentClientSessions(const AnalyticsSource& source, int count) override {
        return Run([&](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT session, app_version, first_seen, last_seen, events FROM client_sessions "
                "WHERE package = $1 AND platform = $2 AND provider = $3 ORDER BY last_seen DESC, seq DESC LIMIT $4");
            select.Bind(source.package).Bind(source.platform).Bind(source.provider).Bind(Limit(count));
            std::vector<ClientSession> sessions;
            while (select.Step())
                sessions.push_back({select.Text(0), select.Text(1), select.Text(2), select.Text(3), select.Int(4)});
            return sessions;
        });
    }

    std::vector<AppKey> ConfiguredApps() override {
        return Run([](PostgresConnection& db) {
            auto select = db.Query("SELECT DISTINCT package, platform FROM app_config ORDER BY package, platform");
            std::vector<AppKey> apps;
            while (select.Step()) apps.push_back({select.Text(0), select.Text(1)});
            return apps;
        });
    }

    std::optional<std::string> Charge(const std::vector<QuotaCharge>& charges,
                                      std::chrono::system_clock::time_point now) override {
        try {
            return Run([&](PostgresConnection& db) {
                return db.Transaction([&]() -> std::optional<std::string> {
                    if (auto refused = ChargeWithin(db, charges, Seconds(now))) throw Refused{std::move(*refused)};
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

    std::vector<JournalEntry> FindRequests(const JournalQuery& query) override {
        return Run([&](PostgresConnection& db) {
            auto select = db.Query(
                "SELECT time, method, target, status, fields, device_id, user_id FROM requests "
                "WHERE substring(target FROM 1 FOR octet_length($1::bytea)) = $1::bytea "
                "AND ($2 < 0 OR status = $2) ORDER BY id DESC LIMIT $3");
            select.Bind(query.pathPrefix).Bind(std::int64_t{query.status.value_or(-1)}).Bind(Limit(query.count));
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
                changes("DELETE FROM console_sessions WHERE expires <= $1", Seconds(now));
                const std::string firstDay = DayOf(before);
                for (const char* sql :
                     {"DELETE FROM daily_events WHERE day < $1", "DELETE FROM daily_sessions WHERE day < $1",
                      "DELETE FROM daily_devices WHERE day < $1", "DELETE FROM daily_parameters WHERE day < $1",
                      "DELETE FROM level_devices WHERE day < $1"})
                    changes(sql, std::string_view(firstDay));
                changes("DELETE FROM client_sessions WHERE last_seen < $1", std::string_view(before));
                return removed;
            });
        });
    }

private:
    struct Refused {
        std::string key;
    };

    // The key of the first charge past its limit, with nothing counted; otherwise counts them all.
    static std::optional<std::string> ChargeWithin(PostgresConnection& db, const std::vector<QuotaCharge>& charges,
                                                   std::int64_t at) {
        struct Usage {
            std::int64_t start = 0, end = 0;
            std::uint64_t count = 0, bytes = 0;
        };
        // Each counter's row is locked (made when missing) before any is judged, in the order of
        // the keys, so two instances charging the same keys never deadlock and never count on a
        // stale value.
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
                return charge.key;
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
    }

    // False, inserting nothing, when a batch of that identifier is already stored.
    static bool InsertBatch(PostgresConnection& db, const IngestBatch& batch) {
        auto events = nlohmann::json::array();
        for (const auto& event : batch.events)
            events.push_back({{"seq", event.seq},
                              {"time", event.time},
                              {"name", event.name},
                              {"params", event.params},
                              {"kind", event.kind}});
        // The first insert claims the identifier: an instance storing the same batch at the same
        // time waits here for this one, then stores nothing.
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
            .Bind(events.dump())
            .Affected();
        AddSums(db, batch);
        return true;
    }

    static PostgresUse& BindQuery(PostgresUse& select, const ActivityQuery& query) {
        select.Bind(query.source.package).Bind(query.source.platform).Bind(query.source.provider);
        return select.Bind(query.firstDay).Bind(query.lastDay);
    }

    // Within the batch's transaction, so the sums never count a batch twice or miss one; each
    // table's rows in one statement, in the order of their keys, so two instances adding to the
    // same rows lock them in the same order.
    static void AddSums(PostgresConnection& db, const IngestBatch& batch) {
        const BatchSums sums = SumBatch(batch);
        const auto& source = sums.source;
        auto events = nlohmann::json::array(), days = nlohmann::json::array(), parameters = nlohmann::json::array(),
             levels = nlohmann::json::array();
        for (const auto& [key, count] : sums.events) events.push_back({key.first, key.second, count});
        for (const auto& day : sums.days) days.push_back(day);
        for (const auto& [key, count] : sums.parameters)
            parameters.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key), count});
        for (const auto& [key, day] : sums.levels) levels.push_back({key.first, key.second ? 1 : 0, day});
        // $1 to $3 the source, $4 the rows as JSON, $5 the batch's session or device when named.
        auto run = [&](const char* sql, const nlohmann::json& rows, const std::string* extra = nullptr) {
            if (rows.empty()) return;
            auto use = db.Query(sql);
            use.Bind(source.package).Bind(source.platform).Bind(source.provider);
            use.Bind(rows.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            if (extra) use.Bind(*extra);
            use.Affected();
        };
        run("INSERT INTO daily_events (package, platform, provider, day, name, count) "
            "SELECT $1, $2, $3, r->>0, r->>1, (r->>2)::bigint FROM json_array_elements($4::json) r "
            "ON CONFLICT (package, platform, provider, day, name) DO UPDATE SET count = daily_events.count + "
            "EXCLUDED.count",
            events);
        run("INSERT INTO daily_sessions (package, platform, provider, day, session) "
            "SELECT $1, $2, $3, d, $5 FROM json_array_elements_text($4::json) d ON CONFLICT DO NOTHING",
            days, &batch.session);
        run("INSERT INTO daily_devices (package, platform, provider, day, device_digest) "
            "SELECT $1, $2, $3, d, $5 FROM json_array_elements_text($4::json) d ON CONFLICT DO NOTHING",
            days, &batch.deviceDigest);
        run("INSERT INTO daily_parameters (package, platform, provider, day, name, key, value, count) "
            "SELECT $1, $2, $3, r->>0, r->>1, r->>2, r->>3, (r->>4)::bigint FROM json_array_elements($4::json) r "
            "ON CONFLICT (package, platform, provider, day, name, key, value) "
            "DO UPDATE SET count = daily_parameters.count + EXCLUDED.count",
            parameters);
        run("INSERT INTO level_devices (package, platform, provider, level, finished, device_digest, day) "
            "SELECT $1, $2, $3, (r->>0)::bigint, (r->>1)::integer, $5, r->>2 FROM json_array_elements($4::json) r "
            "ON CONFLICT (package, platform, provider, level, finished, device_digest) "
            "DO UPDATE SET day = greatest(level_devices.day, EXCLUDED.day)",
            levels, &batch.deviceDigest);
        const std::string now = NowUtc();
        db.Query(
              "INSERT INTO client_sessions (package, platform, provider, session, app_version, first_seen, last_seen, "
              "events) VALUES ($1, $2, $3, $4, $5, $6, $6, $7) "
              "ON CONFLICT (package, platform, provider, session) DO UPDATE SET app_version = EXCLUDED.app_version, "
              "last_seen = EXCLUDED.last_seen, events = client_sessions.events + EXCLUDED.events")
            .Bind(source.package)
            .Bind(source.platform)
            .Bind(source.provider)
            .Bind(batch.session)
            .Bind(batch.appVersion)
            .Bind(now)
            .Bind(sums.counted)
            .Affected();
    }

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

    std::string url_;
    std::unique_ptr<storage_rows::ConnectionPool<PostgresConnection>> pool_;
    std::shared_ptr<ConfigWatchers> watchers_ = std::make_shared<ConfigWatchers>();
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
