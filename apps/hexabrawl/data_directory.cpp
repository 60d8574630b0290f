/*
 * Settles the data folder in two stages: one function gathers the environment variables and, only
 * when neither is absolute, the account's home, and the other turns those strings into a path
 * without reading any system state itself.
 */
#include "apps/hexabrawl/data_directory.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Absolute(const char* path) { return path && path[0] == '/'; }

std::optional<std::string> AccountHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no fixed limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry yields 0 and a null result, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return std::string(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> DataDirectoryFrom(const DataDirectoryInputs& inputs) {
    if (Absolute(inputs.xdgDataHome)) return std::filesystem::path(inputs.xdgDataHome) / "hexabrawl";
    std::filesystem::path home;
    if (Absolute(inputs.home))
        home = inputs.home;
    else if (Absolute(inputs.accountHome))
        home = inputs.accountHome;
    else
        return std::nullopt;
    return home / ".local" / "share" / "hexabrawl";
}

std::optional<std::filesystem::path> DefaultDataDirectory() {
    DataDirectoryInputs inputs{std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), nullptr};
    std::optional<std::string> accountHome;
    if (!Absolute(inputs.xdgDataHome) && !Absolute(inputs.home)) accountHome = AccountHome();
    // The input holds a bare pointer into the local string, which has to live until
    // DataDirectoryFrom returns.
    if (accountHome) inputs.accountHome = accountHome->c_str();
    return DataDirectoryFrom(inputs);
}
