#include "backend/analytics_sums.hpp"

#include <nlohmann/json.hpp>

namespace backend {

std::optional<std::int64_t> LevelNumber(std::string_view text) {
    if (text.empty() || text.size() > 7 || text.front() == '0') return std::nullopt;
    std::int64_t level = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        level = level * 10 + (digit - '0');
    }
    if (level > 1000000) return std::nullopt;
    return level;
}

BatchSums SumBatch(const IngestBatch& batch) {
    BatchSums sums;
    sums.source = {batch.package, batch.platform, batch.provider};
    for (const auto& event : batch.events) {
        const std::string day = DayOf(event.time);
        sums.days.insert(day);
        if (event.kind == "end") continue;
        ++sums.events[{day, event.name}];
        ++sums.counted;
        const auto params = nlohmann::json::parse(event.params, nullptr, false);
        if (!params.is_object()) continue;
        for (const auto& [key, value] : params.items()) {
            if (!value.is_string()) continue;
            const auto& text = value.get_ref<const std::string&>();
            ++sums.parameters[{day, event.name, key, text}];
            const bool loaded = event.name == "GameOver" && key == "OnLevelFail";
            const bool finished = event.name == "LevelFinish" && key == "level";
            if (!loaded && !finished) continue;
            if (const auto level = LevelNumber(text)) {
                auto& last = sums.levels[{*level, finished}];
                last = std::max(last, day);
            }
        }
    }
    return sums;
}

}  // namespace backend
