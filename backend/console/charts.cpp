#include "backend/console/charts.hpp"

#include <algorithm>
#include <cstdio>

#include "backend/console/html.hpp"

namespace backend::console {
namespace {

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

std::string BarChart(const std::string& caption, const std::vector<ChartBar>& bars) {
    constexpr double width = 360, height = 170, left = 34, bottom = 20, top = 8;
    std::int64_t largest = 1;
    for (const auto& bar : bars) largest = std::max(largest, bar.value);
    const double plotWidth = width - left - 4, plotHeight = height - top - bottom;
    const double slot = bars.empty() ? plotWidth : plotWidth / static_cast<double>(bars.size());
    std::string svg = "<svg viewBox=\"0 0 360 170\" role=\"img\" aria-label=\"" + Escape(caption) +
                      "\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + Escape(caption) + "</title>";
    svg += "<line x1=\"" + Number(left) + "\" y1=\"" + Number(top) + "\" x2=\"" + Number(left) + "\" y2=\"" +
           Number(top + plotHeight) + "\" stroke=\"#99a\"/>";
    svg += "<line x1=\"" + Number(left) + "\" y1=\"" + Number(top + plotHeight) + "\" x2=\"" + Number(width - 4) +
           "\" y2=\"" + Number(top + plotHeight) + "\" stroke=\"#99a\"/>";
    svg += "<text x=\"" + Number(left - 4) + "\" y=\"" + Number(top + 10) +
           "\" font-size=\"11\" text-anchor=\"end\" fill=\"#556\">" + std::to_string(largest) + "</text>";
    svg += "<text x=\"" + Number(left - 4) + "\" y=\"" + Number(top + plotHeight) +
           "\" font-size=\"11\" text-anchor=\"end\" fill=\"#556\">0</text>";
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const auto& bar = bars[i];
        const double barHeight = plotHeight * static_cast<double>(bar.value) / static_cast<double>(largest);
        const double x = left + slot * static_cast<double>(i) + slot * 0.15;
        svg += "<rect x=\"" + Number(x) + "\" y=\"" + Number(top + plotHeight - barHeight) + "\" width=\"" +
               Number(slot * 0.7) + "\" height=\"" + Number(barHeight) + "\" fill=\"#4057c9\"><title>" +
               Escape(bar.label) + ": " + std::to_string(bar.value) + "</title></rect>";
        const bool first = i == 0, last = i + 1 == bars.size();
        if (first || last || i == bars.size() / 2)
            svg += "<text x=\"" +
                   Number(first  ? left
                          : last ? width - 4
                                 : x + slot * 0.35) +
                   "\" y=\"" + Number(height - 5) + "\" font-size=\"11\" text-anchor=\"" +
                   (first  ? "start"
                    : last ? "end"
                           : "middle") +
                   "\" fill=\"#556\">" + Escape(bar.label) + "</text>";
    }
    return svg + "</svg>";
}

std::string FunnelChart(const std::string& caption, const std::vector<FunnelStep>& steps) {
    constexpr double width = 600, rowHeight = 26, left = 90, right = 70;
    std::int64_t largest = 1;
    for (const auto& step : steps) largest = std::max({largest, step.started, step.finished});
    const double height = rowHeight * static_cast<double>(std::max<std::size_t>(steps.size(), 1)) + 8;
    const double plotWidth = width - left - right;
    std::string svg = "<svg viewBox=\"0 0 600 " + Number(height) + "\" role=\"img\" aria-label=\"" + Escape(caption) +
                      "\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + Escape(caption) + "</title>";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        const double y = 4 + rowHeight * static_cast<double>(i);
        const double started = plotWidth * static_cast<double>(step.started) / static_cast<double>(largest);
        const double finished = plotWidth * static_cast<double>(step.finished) / static_cast<double>(largest);
        // Centred, so the narrowing from level to level reads as a funnel.
        const double startedX = left + (plotWidth - started) / 2, finishedX = left + (plotWidth - finished) / 2;
        svg += "<text x=\"" + Number(left - 6) + "\" y=\"" + Number(y + 16) +
               "\" font-size=\"12\" text-anchor=\"end\" fill=\"#334\">" + Escape(step.label) + "</text>";
        svg += "<rect x=\"" + Number(startedX) + "\" y=\"" + Number(y) + "\" width=\"" + Number(started) +
               "\" height=\"" + Number(rowHeight - 4) + "\" fill=\"#b7c3f5\"><title>" + Escape(step.label) +
               ": started on " + std::to_string(step.started) + " devices</title></rect>";
        svg += "<rect x=\"" + Number(finishedX) + "\" y=\"" + Number(y + 5) + "\" width=\"" + Number(finished) +
               "\" height=\"" + Number(rowHeight - 14) + "\" fill=\"#4057c9\"><title>" + Escape(step.label) +
               ": finished on " + std::to_string(step.finished) + " devices</title></rect>";
        svg += "<text x=\"" + Number(width - right + 6) + "\" y=\"" + Number(y + 16) +
               "\" font-size=\"12\" fill=\"#334\">" + std::to_string(step.started) + " / " +
               std::to_string(step.finished) + "</text>";
    }
    return svg + "</svg>";
}

}  // namespace backend::console
