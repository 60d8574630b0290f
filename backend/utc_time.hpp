// The current time in UTC as ISO 8601 text to the second, for stored rows and log lines.
#pragma once

#include <string>

namespace backend {
std::string NowUtc();
}
