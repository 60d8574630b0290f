// What one stored batch adds to the console's sums, worked out once here so that every
// storage applies the same rules.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "backend/analytics_records.hpp"
#include "backend/storage.hpp"

namespace backend {

struct BatchSums {
    AnalyticsSource source;
    // (day, name) → events; the end of a timed event is not counted.
    std::map<std::pair<std::string, std::string>, std::int64_t> events;
    // Days with any event of the batch: its session and device were active then.
    std::set<std::string> days;
    // (day, name, key, value) → events.
    std::map<std::tuple<std::string, std::string, std::string, std::string>, std::int64_t> parameters;
    // (level, finished) the device reached, and the last day it did.
    std::map<std::pair<std::int64_t, bool>, std::string> levels;
    std::int64_t counted = 0;  // the events of `events`, all together
};

BatchSums SumBatch(const IngestBatch& batch);

// A level number as the game sends it: decimal digits, 1 to 1 000 000.
std::optional<std::int64_t> LevelNumber(std::string_view text);

// The UTC day ("2026-12-31") of an ISO 8601 time.
inline std::string DayOf(std::string_view time) { return std::string(time.substr(0, 10)); }

}  // namespace backend
