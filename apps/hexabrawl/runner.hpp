// Runs the game headless: builds the application from the command line's options, loads
// the first scene, then plays a driver script, a number of frames, or until told to quit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct RunOptions {
    std::filesystem::path dataDirectory;
    std::string device;
    std::optional<std::uint64_t> seed;
    bool development = false;
    std::filesystem::path script;
    std::optional<int> frames;
    bool realtime = false;
};

// The persistent data directory when none is given: $XDG_DATA_HOME/hexabrawl, else
// ~/.local/share/hexabrawl.
std::filesystem::path DefaultDataDirectory();

// Returns the process exit status.
int RunGame(const RunOptions& options);
