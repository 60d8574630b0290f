// Times in UTC as ISO 8601 text to the second ("2026-12-31T17:19:12Z"), for stored rows and
// log lines; such texts sort as the times they name.
#pragma once

#include <chrono>
#include <string>

namespace backend {
std::string UtcStamp(std::chrono::system_clock::time_point when);
std::string NowUtc();
}  // namespace backend
