// Where the game keeps its data when no --data-dir is given, by the XDG base directory
// rules: $XDG_DATA_HOME/hexabrawl when that is an absolute path (a relative one is
// ignored), else ~/.local/share/hexabrawl, the home taken from $HOME or, without it, from
// the password database.
#pragma once

#include <filesystem>
#include <optional>

// Null for an unset variable or a missing entry.
struct DataDirectoryInputs {
    const char* xdgDataHome = nullptr;
    const char* home = nullptr;
    const char* accountHome = nullptr;  // the user's home in the password database
};

// None when no home can be found at all.
std::optional<std::filesystem::path> DataDirectoryFrom(const DataDirectoryInputs& inputs);
std::optional<std::filesystem::path> DefaultDataDirectory();
