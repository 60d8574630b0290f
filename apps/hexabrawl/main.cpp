// hexabrawl: the game. A window when a display is there, else headless; see the README.
#include <CLI/CLI.hpp>
#include <cstdint>

#include "apps/hexabrawl/runner.hpp"

int main(int argc, char** argv) {
    CLI::App cli{"Hexabrawl, a free-to-play fighting game"};
    RunOptions options;
    std::string dataDirectory, script;
    std::int64_t seed = 0;
    int frames = 0;
    cli.add_option("--data-dir", dataDirectory, "Persistent data directory (default: under $XDG_DATA_HOME)");
    cli.add_option("--device", options.device,
                   "Emulated device profile (android-phone, fire-tv, windows, mac, editor)");
    // A 32-bit seed, as the engine's Random.InitState(int) takes: negative ones are allowed.
    auto* seedOption = cli.add_option("--seed", seed, "Seed of the shared random generator (32-bit)")
                           ->check(CLI::Range(std::int64_t{INT32_MIN}, std::int64_t{UINT32_MAX}));
    cli.add_flag("--development", options.development, "A development build");
    // Not checked here: a missing or malformed file is logged and the game runs on.
    cli.add_option("--remote-config", options.remoteConfig,
                   "Remote configuration values from FILE (a JSON object of keys and values)");
    cli.add_option("--script", script, "Driver script to play")->check(CLI::ExistingFile);
    auto* framesOption =
        cli.add_option("--frames", frames, "Run this many frames, then quit")->check(CLI::Range(0, 24 * 60 * 60 * 60));
    cli.add_flag("--realtime", options.realtime, "Use the real clock (default: simulated, 60 frames per second)");
    bool window = false, headless = false;
    auto* windowFlag = cli.add_flag("--window", window, "Open a window (implies --realtime)");
    cli.add_flag("--headless", headless, "Never open a window")->excludes(windowFlag);
    cli.add_flag("--offline", options.offline, "No network: every web request fails at once");
    cli.add_flag("--list-scenes", options.listScenes, "Print the registered scene names, then quit");
    bool autoplay = false;
    int autoplayLevels = 3;
    cli.add_flag("--autoplay", autoplay, "The game plays itself from the first screen, printing its progress");
    cli.add_option("--autoplay-levels", autoplayLevels, "Levels to complete under --autoplay before quitting")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(cli, argc, argv);

    options.dataDirectory = dataDirectory;
    options.script = script;
    if (*seedOption) options.seed = static_cast<std::uint32_t>(seed);
    if (*framesOption) options.frames = frames;
    if (window) options.window = WindowMode::On;
    if (headless) options.window = WindowMode::Off;
    if (autoplay) options.autoplayLevels = autoplayLevels;
    return RunGame(options);
}
