// Runs the game: builds the application from the command line's options, loads the first
// scene, then plays a driver script, a number of frames, or until told to quit. A window
// opens when asked for, or when a display is there and nothing automated is running;
// otherwise the game stays headless.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

enum class WindowMode { Auto, On, Off };

struct RunOptions {
    std::filesystem::path dataDirectory;
    std::string device;
    std::optional<std::uint64_t> seed;
    bool development = false;
    std::filesystem::path script;
    std::optional<int> frames;
    bool realtime = false;
    WindowMode window = WindowMode::Auto;
    bool listScenes = false;
    bool offline = false;                // every web request fails at once, as in airplane mode
    std::optional<int> autoplayLevels;   // the game plays itself through this many levels
    std::filesystem::path remoteConfig;  // remote configuration values for development and QA
};

// The persistent data directory when none is given: $XDG_DATA_HOME/hexabrawl, else
// ~/.local/share/hexabrawl.
std::filesystem::path DefaultDataDirectory();

// Whether this run opens a window: always with On, never with Off; with Auto only for an
// interactive run (no script, no frame count) when `displayAvailable`. Autoplay alone
// keeps an interactive run: with a display a person can watch it.
bool WantsWindow(const RunOptions& options, bool displayAvailable);

// Returns the process exit status: 0; 1 for bad options or a failed script step; 2 when
// progress could not be saved at quit (the error names the data directory).
int RunGame(const RunOptions& options);
