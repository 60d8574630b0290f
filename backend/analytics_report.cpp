#include "backend/analytics_report.hpp"

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <string>

namespace backend {

void PrintAnalyticsEvents(const std::vector<AnalyticsEvent>& events, std::ostream& out) {
    for (const auto& event : events) {
        out << event.time << ' ' << event.provider << ' ' << event.session << ' ' << event.name << ' ' << event.params;
        if (event.kind != "event") out << ' ' << event.kind;
        out << '\n';
    }
}

void PrintAnalyticsSummary(const std::vector<AnalyticsCount>& counts, std::ostream& out) {
    std::size_t nameWidth = 5;
    for (const auto& count : counts) nameWidth = std::max(nameWidth, count.name.size());
    const auto row = [&](const std::string& day, const std::string& name, const std::string& flurry,
                         const std::string& engine, const std::string& devices) {
        out << std::left << std::setw(10) << day << "  " << std::setw(static_cast<int>(nameWidth)) << name << std::right
            << "  " << std::setw(6) << flurry << "  " << std::setw(6) << engine << "  " << std::setw(7) << devices
            << '\n';
    };
    row("day", "event", "flurry", "engine", "devices");
    for (const auto& count : counts)
        row(count.day, count.name, std::to_string(count.flurry), std::to_string(count.engine),
            std::to_string(count.devices));
}

}  // namespace backend
