// What the service keeps: per-application configuration documents, hashed API tokens,
// analytics sessions with their event documents, the providers' event batches, and a journal
// of recent requests. One small interface so that a shared database server can replace the
// local SQLite file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

struct SessionInfo {
    std::string projectId, projectVersion, platform, device, version;
    std::string deviceDigest;  // the device's identifier as a salted digest, never the identifier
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

class Storage {
public:
    virtual ~Storage() = default;

    virtual std::optional<std::string> Config(const AppKey& app, ConfigKind kind) = 0;
    virtual void SetConfig(const AppKey& app, ConfigKind kind, const std::string& document) = 0;

    // `package` empty: the token serves every application.
    virtual void AddToken(const std::string& tokenHash, const std::string& package) = 0;
    virtual bool TokenAllows(const std::string& tokenHash, const std::string& package) = 0;

    virtual void OpenSession(const std::string& sessionId, const SessionInfo& info) = 0;
    virtual bool HasSession(const std::string& sessionId) = 0;
    virtual void AddEvents(const std::string& sessionId, const std::string& document) = 0;
    virtual std::vector<std::string> Events(const std::string& sessionId) = 0;

    // Stores the batch with its events in one transaction; false, changing nothing, when a
    // batch of that identifier is already stored.
    virtual bool StoreBatch(const IngestBatch& batch) = 0;
    // The last `count` events by their time, oldest first.
    virtual std::vector<AnalyticsEvent> LastAnalyticsEvents(int count) = 0;
    // Per UTC day and event name, oldest day first; the end of a timed event is not counted.
    virtual std::vector<AnalyticsCount> AnalyticsSummary() = 0;

    virtual void Journal(const JournalEntry& entry) = 0;
    // The last `count` requests, oldest first.
    virtual std::vector<JournalEntry> LastRequests(int count) = 0;
};

// The service's SQLite database (WAL) in `dataDirectory`, its schema created or migrated.
// Throws std::runtime_error with the path when the database cannot be opened.
std::unique_ptr<Storage> OpenSqliteStorage(const std::filesystem::path& dataDirectory);

}  // namespace backend
