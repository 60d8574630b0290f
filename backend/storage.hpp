// What the service keeps: per-application configuration documents, hashed API tokens,
// analytics sessions with their event documents, the providers' event batches, the quotas'
// counters and a journal of recent requests. One interface so that a shared database server can replace the local
// SQLite file; every call may block on that database, so the service makes them on a pool
// of threads sized by Connections(), never on its I/O threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "backend/analytics_records.hpp"

namespace backend {

// Which document of an application's configuration.
enum class ConfigKind { PreConfiguration, Advertising, HouseAdvertising, Editor };
const char* ConfigKindName(ConfigKind kind);
std::optional<ConfigKind> ConfigKindFromName(std::string_view name);

struct AppKey {
    std::string package;   // the package identifier
    std::string platform;  // the store platform's name, e.g. "Google_PlayStore"
};

// One stored configuration document (what `config set` stored), as the watch reads them all.
struct StoredConfig {
    AppKey app;
    ConfigKind kind;
    std::string document;
};
// Every stored document, or none while the storage cannot tell whether its copy is current.
using ConfigsSeen = std::function<void(std::optional<std::vector<StoredConfig>>)>;
class ConfigWatch;

struct SessionInfo {
    std::string projectId, projectVersion, platform, device, version;
    std::string deviceDigest;  // the device's identifier as a salted digest, never the identifier
};

struct SessionRecord {
    std::string id;
    std::string created;  // UTC, ISO 8601
    SessionInfo info;
    std::int64_t events = 0;
    std::string lastEvent;  // when its last event document arrived; empty when none has
};

struct TokenRecord {
    std::int64_t id = 0;
    std::string package;  // empty: every application
    std::string created;
    std::string lastUsed;  // empty when never used
    bool console = false;  // opens the console, and nothing else
};

struct JournalEntry {
    std::string time;  // UTC, ISO 8601
    std::string method;
    std::string target;
    int status = 0;
    std::vector<std::string> fields;  // form field names, in order
    std::string deviceId;             // masked
    std::string userId;               // masked
};

// At most `count` uses and `bytes` bytes in `window`, counted from a key's first use in it.
struct QuotaLimit {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
    std::chrono::seconds window{3600};
};

struct QuotaCharge {
    std::string key;  // what is counted: "session:ID", "device:KEY", ...
    std::uint64_t bytes = 0;
    QuotaLimit limit;
};

// A batch with what storing it is charged against the quotas.
struct ChargedBatch {
    IngestBatch batch;
    std::vector<QuotaCharge> charges;
};

struct BatchOutcome {
    enum class Kind { Stored, Duplicate, Refused } kind = Kind::Stored;
    std::string refusedKey;  // Refused: the key of the first charge that would pass its limit
};

// Concurrent batches go into one transaction up to `perTransaction` of them, with at most
// `writers` such transactions at once: one database writer wants few large ones, a server
// that locks rows many small ones side by side.
struct BatchGrouping {
    std::size_t writers = 1;
    std::size_t perTransaction = 1;
};

// The console's reading of the providers' events, summed per application, store platform,
// provider and UTC day of the event as batches are stored, so that a page costs the same over
// a million events as over ten.
struct AnalyticsSource {
    std::string package, platform, provider;
};

struct ActivityQuery {
    AnalyticsSource source;
    std::string firstDay, lastDay;  // "2026-12-01", both included
};

struct DailyActivity {
    std::string day;
    std::int64_t sessions = 0, devices = 0, events = 0;  // the end of a timed event is not an event of its own
};

// How many devices loaded a level and how many finished it.
struct LevelReach {
    std::int64_t level = 0, started = 0, finished = 0;
};

struct EventFrequency {
    std::string name;
    std::int64_t count = 0;
};

struct ParameterFrequency {
    std::string name, key, value;
    std::int64_t count = 0;
};

struct ClientSession {
    std::string session, appVersion, firstSeen, lastSeen;  // seen: when its batches arrived
    std::int64_t events = 0;
};

struct JournalQuery {
    std::string pathPrefix;     // empty: every path
    std::optional<int> status;  // none: every status
    int count = 100;            // the last `count` that match, newest first
};

// What a clean-up removed.
struct Removed {
    std::int64_t sessions = 0, events = 0, batches = 0, requests = 0;
};

class Storage {
public:
    virtual ~Storage() = default;

    // How many calls can run at once (its connections); the service sizes its pool by it.
    virtual std::size_t Connections() const = 0;
    // Throws, saying why, when the storage cannot serve (the database gone or unreachable).
    virtual void Check() = 0;

    virtual std::optional<std::string> Config(const AppKey& app, ConfigKind kind) = 0;
    virtual void SetConfig(const AppKey& app, ConfigKind kind, const std::string& document) = 0;
    // Replaces the document with `change(current)` in one transaction; `change` may throw to
    // leave it as it was.
    virtual void UpdateConfig(const AppKey& app, ConfigKind kind,
                              const std::function<std::string(const std::optional<std::string>&)>& change) = 0;

    // Calls `seen`, on a thread of the watch's own, with every stored document at once and again
    // soon after each change that any process sharing the storage commits (this process's own
    // writes before they return), and with none while it cannot tell, until it can again.
    // Stops when the watch goes, which must be before the storage.
    virtual std::unique_ptr<ConfigWatch> WatchConfigs(ConfigsSeen seen) = 0;

    // `package` empty: the token serves every application. Returns the token's identifier.
    virtual std::int64_t AddToken(const std::string& tokenHash, const std::string& package) = 0;
    // Whether the token serves `package`; a token that does is marked as used now.
    virtual bool TokenAllows(const std::string& tokenHash, const std::string& package) = 0;
    virtual std::vector<TokenRecord> Tokens() = 0;
    // A token for the console only: TokenAllows refuses it.
    virtual std::int64_t AddConsoleToken(const std::string& tokenHash) = 0;
    // The console token's identifier, marked as used now; none for any other.
    virtual std::optional<std::int64_t> ConsoleToken(const std::string& tokenHash) = 0;
    // A console login, kept as the digest of its cookie until `expires` or until its token is revoked.
    virtual void OpenConsoleSession(const std::string& sessionHash, std::int64_t tokenId,
                                    std::chrono::system_clock::time_point expires) = 0;
    virtual bool ConsoleSessionValid(const std::string& sessionHash, std::chrono::system_clock::time_point now) = 0;
    virtual void CloseConsoleSession(const std::string& sessionHash) = 0;
    // False when no token has that identifier.
    virtual bool RevokeToken(std::int64_t id) = 0;

    virtual void OpenSession(const std::string& sessionId, const SessionInfo& info) = 0;
    virtual std::optional<SessionInfo> FindSession(const std::string& sessionId) = 0;
    bool HasSession(const std::string& sessionId) { return FindSession(sessionId).has_value(); }
    virtual void AddEvents(const std::string& sessionId, const std::string& document) = 0;
    virtual std::vector<std::string> Events(const std::string& sessionId) = 0;
    // The last `count` sessions opened, oldest first.
    virtual std::vector<SessionRecord> LastSessions(int count) = 0;

    // Charges each batch in turn and stores it, all in one transaction, so that a batch's
    // charge and its rows commit together or not at all: a batch whose charges do not fit is
    // neither charged nor stored (its outcome names the key, as Charge does), and one already
    // stored is charged and not stored again. Throws, with nothing of any batch charged or
    // stored, when the transaction fails.
    virtual std::vector<BatchOutcome> StoreBatches(const std::vector<ChargedBatch>& batches,
                                                   std::chrono::system_clock::time_point now) = 0;
    // How the service may group concurrent batches into StoreBatches calls.
    virtual BatchGrouping Grouping() const = 0;
    // Stores the batch, uncharged; false, changing nothing, when a batch of that identifier is
    // already stored.
    bool StoreBatch(const IngestBatch& batch) {
        return StoreBatches({{batch, {}}}, std::chrono::system_clock::now()).front().kind == BatchOutcome::Kind::Stored;
    }
    // The last `count` events by their time, oldest first.
    virtual std::vector<AnalyticsEvent> LastAnalyticsEvents(int count) = 0;
    // Every event of the client's session `session`, oldest first.
    virtual std::vector<AnalyticsEvent> SessionAnalyticsEvents(const std::string& session) = 0;
    // Per UTC day and event name, oldest day first; the end of a timed event is not counted.
    virtual std::vector<AnalyticsCount> AnalyticsSummary() = 0;
    // The first `count` events of one client session, oldest first.
    virtual std::vector<AnalyticsEvent> FirstSessionEvents(const std::string& session, int count) = 0;

    // Every application, platform and provider that has sent events, in that order.
    virtual std::vector<AnalyticsSource> AnalyticsSources() = 0;
    // Each day of the query that has events, oldest first.
    virtual std::vector<DailyActivity> Activity(const ActivityQuery& query) = 0;
    // Each level that was loaded or finished, lowest first: a level is what a "GameOver" event's
    // "OnLevelFail" names when it is loaded and a "LevelFinish" event's "level" when it is finished.
    virtual std::vector<LevelReach> Levels(const AnalyticsSource& source) = 0;
    // The `count` most frequent event names over the query's days (all names when `name` is
    // empty), most frequent first.
    virtual std::vector<EventFrequency> FrequentEvents(const ActivityQuery& query, const std::string& name,
                                                       int count) = 0;
    // For each of `names`, its `perName` most frequent parameter values over the query's days.
    virtual std::vector<ParameterFrequency> FrequentParameters(const ActivityQuery& query,
                                                               const std::vector<std::string>& names, int perName) = 0;
    // The last `count` client sessions to send a batch, latest first.
    virtual std::vector<ClientSession> RecentClientSessions(const AnalyticsSource& source, int count) = 0;
    // Every application and platform with a stored configuration document.
    virtual std::vector<AppKey> ConfiguredApps() = 0;

    // Counts every charge against its key's quota, or none of them: the key of the first
    // charge that would pass its limit, with nothing counted. Instances sharing a storage
    // share its quotas.
    virtual std::optional<std::string> Charge(const std::vector<QuotaCharge>& charges,
                                              std::chrono::system_clock::time_point now) = 0;

    virtual void AppendJournal(const std::vector<JournalEntry>& entries) = 0;
    // The last `count` requests, oldest first.
    virtual std::vector<JournalEntry> LastRequests(int count) = 0;
    virtual std::vector<JournalEntry> FindRequests(const JournalQuery& query) = 0;

    // Removes sessions opened, events and batches received and requests made before `cutoff`,
    // the console's sums of days before it, and quota counters and console logins whose time
    // has passed by `now`.
    virtual Removed RemoveOlderThan(std::chrono::system_clock::time_point cutoff,
                                    std::chrono::system_clock::time_point now) = 0;
};

enum class OpenMode {
    CreateIfMissing,  // the service and the commands that write
    ExistingOnly,     // commands that only read: no empty database where there is none
};

// Thrown in ExistingOnly mode when there is no database yet.
class NoDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service's SQLite database (WAL) in `dataDirectory`, its schema created or migrated,
// with `connections` connections. Throws std::runtime_error with the path when the database
// cannot be opened or was made by a newer version.
std::unique_ptr<Storage> OpenSqliteStorage(const std::filesystem::path& dataDirectory,
                                           OpenMode mode = OpenMode::CreateIfMissing, std::size_t connections = 4);

// Whether `location` names a PostgreSQL database (postgresql://... or postgres://...).
bool IsPostgresUrl(std::string_view location);

// The database at `url` (a libpq URL) on a PostgreSQL server that several instances may share,
// its schema created or migrated under a lock of the database's own, with `connections`
// connections. Throws NoDataError in ExistingOnly mode when it holds no schema of ours, and
// std::runtime_error (never quoting a password) when it cannot be reached or was made by a newer
// version.
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, OpenMode mode = OpenMode::CreateIfMissing,
                                             std::size_t connections = 4);

}  // namespace backend
