// hexabrawl: the game. Headless by default; see the README for the options.
#include <CLI/CLI.hpp>

#include "apps/hexabrawl/runner.hpp"

int main(int argc, char** argv) {
    CLI::App cli{"Hexabrawl, a free-to-play fighting game"};
    RunOptions options;
    std::string dataDirectory, script;
    std::uint64_t seed = 0;
    int frames = 0;
    cli.add_option("--data-dir", dataDirectory, "Persistent data directory (default: under $XDG_DATA_HOME)");
    cli.add_option("--device", options.device, "Emulated device profile (android-phone, fire-tv, windows, mac, editor)");
    auto* seedOption = cli.add_option("--seed", seed, "Seed of the shared random generator");
    cli.add_flag("--development", options.development, "A development build");
    cli.add_option("--script", script, "Driver script to play")->check(CLI::ExistingFile);
    auto* framesOption = cli.add_option("--frames", frames, "Run this many frames, then quit")->check(CLI::NonNegativeNumber);
    cli.add_flag("--realtime", options.realtime, "Use the real clock (default: simulated, 60 frames per second)");
    CLI11_PARSE(cli, argc, argv);

    options.dataDirectory = dataDirectory;
    options.script = script;
    if (*seedOption) options.seed = seed;
    if (*framesOption) options.frames = frames;
    return RunGame(options);
}
