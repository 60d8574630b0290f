/*
 * Looks for the host's zone name in one source after another and returns the first that is not
 * empty, with a fixed name as the last resort.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/android/native_library.hpp"

namespace platform::android {
namespace {

// "/usr/share/zoneinfo/Europe/Berlin" names "Europe/Berlin".
std::string AfterZoneInfo(const std::string& path) {
    const std::string marker = "zoneinfo/";
    const auto at = path.find(marker);
    return at == std::string::npos ? std::string() : path.substr(at + marker.size());
}

}  // namespace

std::string HostTimeZone() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        // A leading colon is allowed in TZ, so ":Europe/Berlin" gives "Europe/Berlin". A lone ":"
        // leaves nothing, and the search goes on.
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (!name.empty() && name.front() == '/') name = AfterZoneInfo(name);
        if (!name.empty()) return name;
    }
    std::error_code error;
    // The error code keeps a missing file, or one that is no link, from throwing.
    const auto target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        if (auto name = AfterZoneInfo(target.string()); !name.empty()) return name;
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    if (std::getline(file, name) && !name.empty()) return name;
    return "UTC";
}

}  // namespace platform::android
