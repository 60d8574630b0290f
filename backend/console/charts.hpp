// Charts drawn on the server as inline SVG: no script, nothing fetched, scaled by the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backend::console {

struct ChartBar {
    std::string label;  // under the bar, on the first, middle and last bars only
    std::int64_t value = 0;
};

// Vertical bars, one per entry, with the largest value marked on the axis.
std::string BarChart(const std::string& caption, const std::vector<ChartBar>& bars);

struct FunnelStep {
    std::string label;
    std::int64_t started = 0, finished = 0;
};

// One row per step: how many started it, and within that bar how many finished it.
std::string FunnelChart(const std::string& caption, const std::vector<FunnelStep>& steps);

}  // namespace backend::console
