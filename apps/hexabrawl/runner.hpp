// Runs the game: builds the application from the command line's options, loads the first
// scene, then plays a driver script, a number of frames, or until told to quit. A window
// opens when asked for, or when a display is there and nothing automated is running;
// otherwise the game stays headless.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/log.hpp"

// Exit statuses: a failed script step or run is 1; a usage error and progress that could
// not be saved at quit are 2.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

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
    bool listOperations = false;         // walks every scene on a throwaway data directory
    bool offline = false;                // every web request fails at once, as in airplane mode
    bool mute = false;                   // no sound even with a window
    std::optional<int> autoplayLevels;   // the game plays itself through this many levels
    std::filesystem::path remoteConfig;  // remote configuration values for development and QA
    engine::LogLevel logLevel = engine::LogLevel::Info;
    bool logTime = false;             // wall-clock stamps on the log lines
    std::filesystem::path adNetwork;  // settings of the simulated advertising network
    std::string backendUrl;           // empty: the assets' backend address
    std::filesystem::path backendCertificateAuthorities;
    std::optional<bool> analytics;  // the engine's analytics service for this run; none: the player's setting
    std::string probeUrl;  // empty: the backend's /health with backendUrl, else the assets' target
    bool strict = false;   // a script's call fails when its operation logs an error
    std::filesystem::path gamepadMappings;  // controller mappings in SDL_GameControllerDB's format
};

// Whether this run opens a window: always with On, never with Off; with Auto only for an
// interactive run (no script, no frame count) when `displayAvailable`. Autoplay alone
// keeps an interactive run: with a display a person can watch it.
bool WantsWindow(const RunOptions& options, bool displayAvailable);

// Returns the process exit status: 0; 1 for a failed script step or missing game assets;
// 2 for options that name nothing usable, for a run with nothing to do (no window, no
// script, no frame count, no autoplay), and when progress could not be saved at quit (the
// error names the data directory).
int RunGame(const RunOptions& options);
