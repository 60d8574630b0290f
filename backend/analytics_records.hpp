// The analytics the providers deliver in batches, as the service stores and reports them.
// A batch is stored once, however often a client sends it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backend {

struct IngestEvent {
    std::int64_t seq = 0;  // the event's number within its batch
    std::string time;      // UTC, ISO 8601 with milliseconds ("2026-12-31T17:00:00.123Z")
    std::string name;
    std::string params;  // a JSON object of strings
    std::string kind;    // "event", "timed" (the start of a timed event) or "end"
};

struct IngestBatch {
    std::string batchId;   // 32 lowercase hexadecimal digits, chosen by the client
    std::string provider;  // "flurry" or "engine"
    std::string package, platform, appVersion;
    std::string deviceDigest;  // the device's identifier as a salted digest
    std::string session;       // the client's session identifier
    std::vector<IngestEvent> events;
};

// One stored event with what its batch says of it.
struct AnalyticsEvent {
    std::string time, provider, session, name, params, kind;
};

// How often an event was raised on one UTC day, by provider, and on how many devices.
struct AnalyticsCount {
    std::string day;  // "2026-12-31"
    std::string name;
    std::int64_t flurry = 0, engine = 0, devices = 0;
};

}  // namespace backend
