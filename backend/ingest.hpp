// The analytics providers' batch endpoint: a JSON batch of events, checked field by field
// and stored once however often it is sent (clients send again until they hear an answer).
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "backend/analytics_records.hpp"
#include "backend/storage.hpp"

namespace backend {

inline constexpr std::string_view kIngestPath = "/ingest/v1/batch";
inline constexpr std::size_t kIngestBodyBytes = 1024 * 1024;

// The batch endpoint's quotas. Each provider sends a batch at least every 5 s while a game
// runs, two providers to a device: these leave room for a long day of play and stop a flood.
struct IngestQuotas {
    QuotaLimit perSession{2000, 64u << 20, std::chrono::hours(1)};
    QuotaLimit perDevice{40000, 512u << 20, std::chrono::hours(24)};
};

// The batch `document` describes, its device identifier digested under `salt`; or why it is
// refused, in words that never quote the API key.
std::variant<IngestBatch, std::string> ReadIngestBatch(const nlohmann::json& document, std::string_view salt);

}  // namespace backend
