#include "backend/utc_time.hpp"

#include <ctime>

namespace backend {

std::string UtcStamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    // Every request asks for the time twice (its log line, its journal entry), mostly within
    // the same second.
    thread_local std::time_t lastSeconds = -1;
    thread_local std::string lastText;
    if (seconds == lastSeconds) return lastText;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    lastSeconds = seconds;
    lastText = text;
    return lastText;
}

std::string NowUtc() { return UtcStamp(std::chrono::system_clock::now()); }

}  // namespace backend
