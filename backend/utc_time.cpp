/*
 * Formats the system clock through gmtime_r into local buffers, so concurrent calls share no
 * state.
 */
#include "backend/utc_time.hpp"

#include <ctime>

namespace backend {

std::string NowUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace backend
