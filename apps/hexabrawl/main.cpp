// hexabrawl: the game. A window when a display is there, else headless; see the README.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <iostream>

#include "apps/hexabrawl/runner.hpp"
#include "engine/net/certificate_file.hpp"
#include "sdk/data/secure_address.hpp"

namespace {

// A whole number from `lowest` to `highest`, checked with a message that fits on a line
// (CLI11's own ranges print the limits of a double).
template <class Number>
CLI::Validator WholeNumber(Number lowest, Number highest) {
    // CLI11 reads an empty returned string as "accepted" and anything else as the error text, so
    // the lambda both decides and words the refusal. Both limits are compared as long long and
    // must fit in one.
    return CLI::Validator(
        [lowest, highest](std::string& text) -> std::string {
            long long value = 0;
            const auto* end = text.data() + text.size();
            const auto [ptr, error] = std::from_chars(text.data(), end, value);
            // from_chars stops at the first character that is not part of the number, so "60x"
            // parses as 60 but leaves ptr short of the end and is refused. Empty text and a number
            // too large for long long come back as an error.
            if (error != std::errc{} || ptr != end || value < static_cast<long long>(lowest) ||
                value > static_cast<long long>(highest))
                return "'" + text + "' is not a whole number from " + std::to_string(lowest) + " to " +
                       std::to_string(highest);
            return {};
        },
        "");
}

// An empty path would quietly mean the default place, or the working directory.
const CLI::Validator kNotEmpty(
    [](std::string& text) { return text.empty() ? std::string("an empty path names nothing") : std::string(); }, "");

// The request facility trusts PEM certificates only; anything else would fail every request.
const CLI::Validator kPemCertificates(
    [](std::string& file) { return engine::CertificateFileProblem(file).value_or(""); }, "");

// Flattens a CLI11 message so that the usage error stays on one line: "a\nb\n" becomes "a b".
std::string OneLine(std::string text) {
    for (auto& c : text)
        if (c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Hexabrawl, a free-to-play fighting game"};
    cli.set_version_flag("--version", std::string("hexabrawl ") + HEXA_VERSION);
    RunOptions options;
    std::string dataDirectory, script, logLevel = "info";
    std::int64_t seed = 0;
    int frames = 0;
    cli.add_option("--data-dir", dataDirectory, "Persistent data directory (default: $XDG_DATA_HOME/hexabrawl)")
        ->check(kNotEmpty);
    cli.add_option("--device", options.device,
                   "Emulated device profile (android-phone, fire-tv, windows, mac, editor)");
    // A 32-bit seed, as the engine's Random.InitState(int) takes: negative ones are allowed.
    auto* seedOption = cli.add_option("--seed", seed, "Seed of the shared random generator (32-bit)")
                           ->check(WholeNumber(std::int64_t{INT32_MIN}, std::int64_t{UINT32_MAX}));
    cli.add_flag("--development", options.development, "A development build");
    // A file that is not there is a typo; one that does not parse is logged by its reader
    // and the game runs on its defaults.
    cli.add_option("--remote-config", options.remoteConfig,
                   "Remote configuration values from FILE (a JSON object of keys and values)")
        ->check(kNotEmpty)
        ->check(CLI::ExistingFile);
    cli.add_option("--ad-network", options.adNetwork,
                   "Settings of the simulated advertising network from FILE (fill, latency, failures, advert lengths)")
        ->check(kNotEmpty)
        ->check(CLI::ExistingFile);
    cli.add_option("--gamepad-mappings", options.gamepadMappings,
                   "Game controller mappings from FILE, in SDL_GameControllerDB's format (beside SDL's own and "
                   "SDL_GAMECONTROLLERCONFIG)")
        ->check(kNotEmpty)
        ->check(CLI::ExistingFile);
    cli.add_option("--script", script, "Driver script to play (its steps: man 6 hexabrawl, SCRIPTS)")
        ->check(kNotEmpty)
        ->check(CLI::ExistingFile);
    cli.add_flag("--strict", options.strict,
                 "In a script, a call whose operation logs an error fails its step (default: the script goes on)");
    auto* framesOption =
        cli.add_option("--frames", frames, "Run this many frames, then quit")->check(WholeNumber(0, 24 * 60 * 60 * 60));
    cli.add_flag("--realtime", options.realtime, "Use the real clock (default: simulated, 60 frames per second)");
    bool window = false, headless = false;
    auto* windowFlag = cli.add_flag("--window", window, "Open a window (implies --realtime)");
    cli.add_flag("--headless", headless, "Never open a window")->excludes(windowFlag);
    cli.add_flag("--offline", options.offline, "No network: every web request fails at once");
    auto* backendOption = cli.add_option("--backend", options.backendUrl,
                                         "Base address of the backend service (https, or http to this machine)")
                              ->check(CLI::Validator(
                                  [](const std::string& url) {
                                      return Tarvo::Core::DataManagement::IsSecureOrLoopbackUrl(url)
                                                 ? std::string()
                                                 : "the backend address must be https, or http to this machine: " + url;
                                  },
                                  "URL"));
    cli.add_option("--backend-ca", options.backendCertificateAuthorities,
                   "PEM file of certificate authorities to trust for the backend, beside the system's")
        ->check(kNotEmpty)
        ->check(CLI::ExistingFile)
        ->check(kPemCertificates)
        ->needs(backendOption);
    std::string analytics;
    auto* analyticsOption =
        cli.add_option("--analytics", analytics,
                       "The engine's analytics service on or off for this run, whatever the player's setting")
            ->check(CLI::IsMember({"on", "off"}));
    cli.add_option("--probe-url", options.probeUrl,
                   "Target of the connectivity probe (default: the backend's /health with --backend, else "
                   "ConnectivityProbeUrl of the core configuration)")
        ->check(CLI::Validator(
            [](const std::string& url) {
                return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0
                           ? std::string()
                           : "the probe address must be http or https: " + url;
            },
            "URL"));
    cli.add_flag("--mute", options.mute, "Play no sound (headless runs never do)");
    cli.add_flag("--list-scenes", options.listScenes, "Print the registered scene names, then quit");
    cli.add_flag("--list-operations", options.listOperations,
                 "Print every operation and field a driver script can reach, then quit");
    bool autoplay = false;
    int autoplayLevels = 3;
    cli.add_flag("--autoplay", autoplay, "The game plays itself from the first screen, printing its progress");
    auto* autoplayLevelsOption = cli.add_option("--autoplay-levels", autoplayLevels,
                                                "Levels to complete under --autoplay before quitting (implies it)")
                                     ->check(WholeNumber(1, 1000));
    auto* levelOption = cli.add_option("--log-level", logLevel, "Least severe log lines shown (default: info)")
                            ->check(CLI::IsMember({"error", "warning", "info", "debug"}));
    bool verbose = false;
    cli.add_flag("-v,--verbose", verbose, "Show debug lines too (--log-level debug)")->excludes(levelOption);
    cli.add_flag("--log-time", options.logTime, "Start each log line with the wall-clock time");

    cli.footer(
        "Exit status:\n"
        "  0  the run ended normally\n"
        "  1  a script step could not run or an expect step did not hold (FILE:LINE: message), or the game "
        "assets are missing\n"
        "  2  a usage error (a bad option value, a missing --script, --remote-config or --ad-network file, an "
        "unknown --device, an unusable --data-dir), a run with nothing to do, or progress that could not be saved "
        "at quit\n\n"
        "Script steps and value formats: man 6 hexabrawl (SCRIPTS), or engine/README.md (Inspector and driver).");

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return cli.exit(error);  // --help, --version
        std::cerr << "hexabrawl: " << OneLine(error.what()) << " (see --help)\n";
        return kExitUsage;
    }

    options.dataDirectory = dataDirectory;
    options.script = script;
    if (*seedOption) options.seed = static_cast<std::uint32_t>(seed);
    if (*framesOption) options.frames = frames;
    if (window) options.window = WindowMode::On;
    if (headless) options.window = WindowMode::Off;
    if (*analyticsOption) options.analytics = analytics == "on";
    if (autoplay || *autoplayLevelsOption) options.autoplayLevels = autoplayLevels;
    options.logLevel = verbose ? engine::LogLevel::Debug : *engine::LogLevelFromName(logLevel);
    return RunGame(options);
}
