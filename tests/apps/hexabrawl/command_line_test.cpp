// The game executable's command line, as a tester or a player types it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/text_file.hpp"
#include "engine/testing/child_process.hpp"
#include "engine/testing/net/test_certificates.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/backend/running_backend.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::testing::ChildOptions;
using engine::testing::ChildRun;

// No display, so nothing may open a window; the rest of the environment as given.
ChildRun Game(const std::vector<std::string>& arguments, ChildOptions options = {}) {
    // A std::nullopt value takes the variable away from the child, where a string sets it.
    options.environment.emplace("DISPLAY", std::nullopt);
    options.environment.emplace("WAYLAND_DISPLAY", std::nullopt);
    // Bounds a child that does not end by itself, such as a game started with nothing to stop it.
    options.timeLimit = std::chrono::seconds(60);
    // The offline switch goes ahead of the test's own arguments, so runs that expect a usage error
    // carry it too.
    std::vector<std::string> all{"--offline"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return engine::testing::RunChild(HEXA_GAME_BINARY, all, options);
}

// As a player starts it: no --offline.
ChildRun GameOnline(const std::vector<std::string>& arguments) {
    ChildOptions options;
    options.environment.emplace("DISPLAY", std::nullopt);
    options.environment.emplace("WAYLAND_DISPLAY", std::nullopt);
    options.timeLimit = std::chrono::seconds(60);
    return engine::testing::RunChild(HEXA_GAME_BINARY, arguments, options);
}

// The body of a PEM block, decoded: the same certificate as DER.
std::string DerOf(const std::string& pem) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string der;
    unsigned bits = 0;
    int count = 0;
    const auto body = pem.substr(pem.find('\n') + 1, pem.find("-----END") - pem.find('\n') - 1);
    for (const char c : body) {
        const auto value = alphabet.find(c);
        if (value == std::string::npos) continue;
        bits = bits << 6 | static_cast<unsigned>(value);
        if ((count += 6) >= 8) der += static_cast<char>(bits >> (count -= 8) & 0xFF);
    }
    return der;
}

// Counts newline characters, not pieces of text: "a\nb\n" gives 2, and a last line without its
// newline is not counted.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(CommandLine, VersionPrintsTheVersionOnStandardOutput) {
    const ChildRun run = Game({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    // regex_match has to cover the whole output, so an extra banner, a second line or a missing
    // final newline fails here.
    EXPECT_TRUE(std::regex_match(run.out, std::regex(R"(hexabrawl \d+\.\d+\.\d+\n)"))) << run.out;
}

TEST(CommandLine, HelpListsTheExitStatusesAndPointsToTheScriptSteps) {
    const ChildRun run = Game({"--help"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* text : {"Exit status:\n  0 ", "\n  1 ", "\n  2 ", "man 6 hexabrawl (SCRIPTS)", "--strict"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
}

TEST(CommandLine, UsageErrorsExitWithTwoAndOneShortLineNamingTheOption) {
    engine::testing::TempDirectory dir;
    enginetest::WriteText(dir.path() / "afile", "x");
    const auto data = (dir.path() / "data").string();
    const struct {
        std::vector<std::string> arguments;
        const char* named;
    } cases[] = {
        {{"--seed", "4294967296", "--frames", "1"}, "--seed"},
        {{"--seed", "-2147483649", "--frames", "1"}, "--seed"},
        {{"--seed", "1e3", "--frames", "1"}, "--seed"},
        {{"--frames", "x"}, "--frames"},
        {{"--frames", "-1"}, "--frames"},
        {{"--autoplay-levels", "0"}, "--autoplay-levels"},
        {{"--log-level", "loud", "--frames", "1"}, "--log-level"},
        {{"-v", "--log-level", "info", "--frames", "1"}, "--log-level"},
        {{"--bogus"}, "--bogus"},
        {{"--script", (dir.path() / "missing.txt").string()}, "--script"},
        {{"--remote-config", (dir.path() / "missing.json").string(), "--frames", "1"}, "--remote-config"},
        {{"--ad-network", dir.path().string(), "--frames", "1"}, "--ad-network"},
        {{"--data-dir", data, "--device", "toaster", "--frames", "1"}, "--device"},
        {{"--data-dir", (dir.path() / "afile").string(), "--frames", "1"}, "--data-dir"},
        {{"--data-dir", "", "--frames", "1"}, "--data-dir: an empty path"},
        {{"--script", ""}, "--script: an empty path"},
        {{"--remote-config", "", "--frames", "1"}, "--remote-config: an empty path"},
        {{"--ad-network", "", "--frames", "1"}, "--ad-network: an empty path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1 % c.arguments.size()]);
        const ChildRun run = Game(c.arguments);
        EXPECT_EQ(run.status, 2) << run.Summary();
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_LT(run.err.size(), 200u) << run.err;
        EXPECT_EQ(run.err.rfind("hexabrawl: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Both ends of the 32-bit seed are fine.
    for (const char* seed : {"-2147483648", "4294967295"})
        EXPECT_EQ(Game({"--data-dir", data, "--seed", seed, "--frames", "1"}).status, 0) << seed;
}

TEST(CommandLine, WithNothingToRunAndNoWindowTheGameExplainsInsteadOfRunningForever) {
    engine::testing::TempDirectory dir;
    const auto data = (dir.path() / "data").string();
    // Both forms leave the game without an end: one lacks a display because Game removes it, the
    // other asks for none. Neither gives a script, a frame count or autoplay, so the run has to be
    // refused with the usage status 2.
    for (const auto& arguments :
         {std::vector<std::string>{"--data-dir", data}, std::vector<std::string>{"--data-dir", data, "--headless"}}) {
        const ChildRun run = Game(arguments);
        EXPECT_EQ(run.status, 2) << run.Summary();
        EXPECT_NE(run.err.find("give --script FILE, --frames N or --autoplay"), std::string::npos) << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
    }
}

TEST(CommandLine, MissingGameAssetsAreFatalAndNameTheFolder) {
    engine::testing::TempDirectory dir;
    ChildOptions options;
    // The folder is named but not created, which makes the assets missing while the command line
    // itself is valid. That is why the expected status is 1 and not the 2 of a usage error.
    options.environment.emplace("HEXABRAWL_ASSETS", (dir.path() / "assets").string());
    const ChildRun run = Game({"--data-dir", (dir.path() / "data").string(), "--frames", "1"}, options);
    EXPECT_EQ(run.status, 1) << run.Summary();
    EXPECT_NE(run.err.find("the game assets are missing: no folder " + (dir.path() / "assets").string() + "/"),
              std::string::npos)
        << run.err;
}

TEST(CommandLine, ARelativeXdgDataHomeIsIgnoredForTheHomeDirectory) {
    engine::testing::TempDirectory dir;
    ChildOptions options;
    // The XDG base directory rules call for absolute paths, so this value must be passed over and
    // HOME used in its place.
    options.environment.emplace("XDG_DATA_HOME", "relative-data");
    options.environment.emplace("HOME", dir.path().string());
    const ChildRun run = Game({"--frames", "1"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ".local" / "share" / "hexabrawl" / "preferences.sqlite3"));
    // This path is relative to the test's own working directory, where a game that took the
    // variable at its word could have created it.
    EXPECT_FALSE(std::filesystem::exists("relative-data"));
}

// The files a tester hands the game reach what reads them; a file that does not parse is one
// error and the game plays on (one that is not there is a usage error, above).
TEST(CommandLine, TheAdNetworkAndRemoteValueFilesReachTheGame) {
    struct Case {
        const char* option;
        std::string content;
        const char* expected;
    };
    // Nested deep enough to overflow the stack of whatever walks it.
    const std::string deep = R"({"a": )" + std::string(200000, '[') + std::string(200000, ']') + "}";
    const Case cases[] = {
        {"--ad-network", R"({"default": {"fill": 0, "loadSeconds": 0.5}})", "Failed to load Chartboost : Default"},
        {"--ad-network", "{broken", "Chartboost: cannot use the ad network settings"},
        {"--ad-network", deep, "is nested deeper than 64 levels; the default settings apply"},
        {"--remote-config", R"({"interstitial_time_interval": 45})", "RemoteConfig >> OnConfigUpdated"},
        {"--remote-config", "{broken", "is not valid JSON"},
        {"--remote-config", deep, "is nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        engine::testing::TempDirectory dir;
        enginetest::WriteText(dir.path() / "settings.json", c.content);
        const ChildRun run = Game({c.option, (dir.path() / "settings.json").string(), "--data-dir",
                                   (dir.path() / "data").string(), "--frames", "900"});
        EXPECT_EQ(run.status, 0) << c.option << " " << c.expected << "\n" << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.option << " " << c.expected << "\n" << run.err;
    }
}

// A script's controller steps and a mappings file that cannot do what they say are told apart
// from ones that work, instead of being taken silently.
// Asked to stop by a signal (a service manager, Ctrl-C, the terminal it ran in closing), the
// game quits as closing its window does: its progress is saved and it exits with 0.
// A windowless real-time run that sets TotalCoins and then plays on for an hour; returned once it
// has printed its first line, when the value is committed.
std::unique_ptr<engine::testing::RunningChild> StartCoinsRun(const std::filesystem::path& dir, const std::string& data) {
    enginetest::WriteText(dir / "long.txt",
                          "frames 10\npref-int TotalCoins 4321\nprint MainMenuHandler.TotalCoins\nseconds 3600\n");
    auto child = std::make_unique<engine::testing::RunningChild>(
        HEXA_GAME_BINARY,
        std::vector<std::string>{"--offline", "--headless", "--realtime", "--data-dir", data, "--script",
                                 (dir / "long.txt").string()},
        dir / "err.txt");
    if (!child->started()) {
        ADD_FAILURE() << child->startError();
        return nullptr;
    }
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (!child->ReadSome(out, std::chrono::milliseconds(100))) {
            ADD_FAILURE() << "the run ended early: " << out;
            return nullptr;
        }
    }
    return child;
}

TEST(CommandLine, TheQuitSignalsEndTheRunThroughTheNormalQuitPath) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        engine::testing::TempDirectory dir;
        const auto data = (dir.path() / "data").string();
        const auto child = StartCoinsRun(dir.path(), data);
        ASSERT_TRUE(child);
        child->Signal(signal);
        EXPECT_EQ(child->Wait(std::chrono::seconds(60)), 0);

        enginetest::WriteText(dir.path() / "check.txt", "frames 1\nexpect-pref TotalCoins 4321\n");
        const ChildRun next = Game({"--data-dir", data, "--script", (dir.path() / "check.txt").string()});
        EXPECT_TRUE(next.Succeeded()) << next.Summary() << next.err;
    }
}

// The data directory deleted under a running game: the quit writes the progress there again,
// and says so when it cannot (the directory's place taken by a file).
TEST(CommandLine, AQuitAfterTheDataDirectoryWasDeletedSavesTheProgressOrSaysItCouldNot) {
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "a file in the directory's place" : "the directory deleted");
        engine::testing::TempDirectory dir;
        const auto data = dir.path() / "data";
        const auto child = StartCoinsRun(dir.path(), data.string());
        ASSERT_TRUE(child);
        std::filesystem::remove_all(data);
        if (blocked) enginetest::WriteText(data, "x");
        child->Signal(SIGTERM);
        const std::optional<int> status = child->Wait(std::chrono::seconds(60));
        const std::string err = engine::ReadTextFile(dir.path() / "err.txt").value_or("");
        if (blocked) {
            EXPECT_EQ(status, 2) << err;
            EXPECT_NE(err.find("Progress could not be saved in the data directory"), std::string::npos) << err;
            continue;
        }
        EXPECT_EQ(status, 0) << err;
        enginetest::WriteText(dir.path() / "check.txt", "frames 1\nexpect-pref TotalCoins 4321\n");
        const ChildRun next = Game({"--data-dir", data.string(), "--script", (dir.path() / "check.txt").string()});
        EXPECT_TRUE(next.Succeeded()) << next.Summary() << next.err;
    }
}

TEST(CommandLine, ControllerStepsAndMappingsThatDoNothingAreReported) {
    struct Case {
        const char* step;
        int status;
        const char* expected;
    };
    const Case cases[] = {
        {"pad-axis LeftTrigger -0.5", 1, "pad-axis: not a trigger value from 0 to 1: -0.5"},
        {"pad-axis LeftX -0.5 2", 0, "Gamepad >> no new controller mapping in "},
    };
    for (const Case& c : cases) {
        engine::testing::TempDirectory dir;
        enginetest::WriteText(dir.path() / "pad.txt", std::string(c.step) + "\n");
        enginetest::WriteText(dir.path() / "mappings.txt", "not a mapping\nneither,is,this\n");
        const ChildRun run = Game({"--data-dir", (dir.path() / "data").string(), "--gamepad-mappings",
                                   (dir.path() / "mappings.txt").string(), "--script",
                                   (dir.path() / "pad.txt").string()});
        EXPECT_EQ(run.status, c.status) << c.step << "\n" << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.step << "\n" << run.err;
    }
}

// The main menu's leaderboard button writes a debug line; its more-games button logs the
// store page it opens at information level.
TEST(CommandLine, TheLogLevelChoosesWhichLinesShowAndLogTimeStampsThem) {
    engine::testing::TempDirectory dir;
    // The script loads the menu and lets two frames pass before it calls the button handlers. The
    // two calls give one line at debug level and one at information level, which is what separates
    // the log levels below.
    enginetest::WriteText(dir.path() / "menu.txt",
                          "load-scene MainMenu\nframes 2\n"
                          "call MainMenuHandler.CallLeaderBoard\ncall MainMenuHandler.CallMoreGames\n");
    // Script and data directory are the same for each run, so the options in `extra` are what the
    // runs are compared on.
    auto play = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments{"--data-dir", (dir.path() / "data").string(), "--script",
                                           (dir.path() / "menu.txt").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Game(arguments);
    };
    const ChildRun normal = play({});
    EXPECT_EQ(normal.status, 0) << normal.err;
    // The default level lies between the two lines: the information line shows and the debug line
    // does not.
    EXPECT_NE(normal.err.find("Opening URL: "), std::string::npos) << normal.err;
    EXPECT_EQ(normal.err.find("LeaderBoard"), std::string::npos) << normal.err;

    // The short and the long spelling must both bring out the debug line that the default run held
    // back.
    for (const auto& verbose : {std::vector<std::string>{"-v"}, std::vector<std::string>{"--log-level", "debug"}}) {
        const ChildRun run = play(verbose);
        EXPECT_NE(run.err.find("Debug: LeaderBoard\n"), std::string::npos) << run.err;
    }
    const ChildRun quiet = play({"--log-level", "error"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    std::istringstream quietLines(quiet.err);
    // At error level the two calls may add nothing, so no output at all also passes; a line that
    // does appear must carry one of the two prefixes.
    for (std::string line; std::getline(quietLines, line);)
        EXPECT_TRUE(line.rfind("Error: ", 0) == 0 || line.rfind("Exception: ", 0) == 0) << line;

    const ChildRun stamped = play({"--log-time"});
    std::istringstream lines(stamped.err);
    // The loop below proves nothing when there are no lines, so they are counted and at least one
    // is required afterwards.
    int count = 0;
    // The pattern is anchored at the start and wants a date, a T, a time with three decimals and a
    // space, as in "2031-05-06T07:08:09.123 ".
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} )"))) << line;
    EXPECT_GT(count, 0);
}

TEST(CommandLine, ListOperationsWalksEveryScreenOnAThrowawayStoreAndDescribesEachEntry) {
    engine::testing::TempDirectory dir;
    ChildOptions options;
    // With XDG_DATA_HOME taken away, the player's data directory would fall under this temporary
    // HOME. The last check of the test can then see whether the walk touched it.
    options.environment.emplace("HOME", dir.path().string());
    options.environment.emplace("XDG_DATA_HOME", std::nullopt);
    const ChildRun run = Game({"--list-operations"}, options);
    ASSERT_EQ(run.status, 0) << run.err;
    // Each name is searched with a newline before it and a space after it. It therefore has to
    // start a line and be complete: "print TarvoManager.IsTV " does not match a longer name that
    // merely begins that way.
    for (const char* entry : {"call MainMenuHandler.StartGame ", "print BoatSelectionPageHandler.HeroName ",
                              "call levelSelection.LoadScene N ", "call PausePanel.PausePanelObjectSetActiveTrue ",
                              "call GameOverScrn.RestartLevel ", "print LevelCompleteHandler.Rewards ",
                              "call CombatDebug.Win ", "call SdkDebug.ShowOverlay N ", "print TarvoManager.IsTV "})
        EXPECT_NE(run.out.find(std::string("\n") + entry), std::string::npos) << entry;
    // Every entry says what it does, in one line after its usage.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Lines starting with # are not entries and are exempt from the pattern.
        if (line.rfind("#", 0) == 0) continue;
        // An entry is call or print, a dotted name, an optional N or TEXT, then at least two
        // spaces and a description. "call Menu.Open N  Opens it" passes; with a single space
        // before "Opens" it fails.
        EXPECT_TRUE(std::regex_match(line, std::regex(R"((call|print) \w+\.[\w.]+( N| TEXT)?  +\S.*)"))) << line;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".local")) << "the walk used the player's data directory";
}

// The shipped configuration names no backend and no probe: the game says so once each and
// plays offline, looking nothing up.
TEST(CommandLine, AsShippedTheGameNamesNoBackendAndNoProbeAndLooksNothingUp) {
    engine::testing::TempDirectory dir;
    const ChildRun run = GameOnline({"--data-dir", (dir.path() / "data").string(), "--frames", "600"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* line : {"CindraUtils >> No backend is configured (BackendUrl is empty)",
                             "InternetConnectivity >> No connectivity probe is configured"}) {
        const auto first = run.err.find(line);
        EXPECT_NE(first, std::string::npos) << line << "\n" << run.err;
        EXPECT_EQ(run.err.find(line, first + 1), std::string::npos) << "said twice: " << line;
    }
    EXPECT_EQ(run.err.find("resolve"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("CindraUtils >> https"), std::string::npos) << run.err;
}

// An empty path would have meant the player's real save, and a file of anything but PEM
// certificates would have failed every request in silence.
TEST(CommandLine, AnEmptyPathOrACertificateFileWithoutACertificateIsAUsageErrorThatWritesNothing) {
    engine::testing::TempDirectory dir;
    engine::testing::TestCertificates certificates{dir.path() / "certificates"};
    const auto authority = engine::ReadTextFile(certificates.authority).value_or("");
    const struct {
        const char* name;
        std::string content;
        const char* problem;
    } files[] = {
        {"random.pem", std::string("\x9c\x01\xff\x00garbage\x7f", 12), "holds no PEM certificate"},
        {"authority.der", DerOf(authority), "is DER, not PEM"},
        {"key.pem", engine::ReadTextFile(certificates.localhost.key).value_or(""), "holds a private key, not a certificate"},
        {"cut.pem", authority.substr(0, authority.size() / 2), "holds no PEM certificate"},
        {"empty.pem", "", "is empty"},
    };
    ChildOptions home;
    home.environment.emplace("XDG_DATA_HOME", (dir.path() / "xdg").string());
    home.environment.emplace("HOME", (dir.path() / "home").string());
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const auto path = dir.path() / file.name;
        enginetest::WriteText(path, file.content);
        const ChildRun run =
            Game({"--backend", "https://127.0.0.1:9", "--backend-ca", path.string(), "--frames", "1"}, home);
        EXPECT_EQ(run.status, 2) << run.Summary();
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find("--backend-ca: " + path.string() + " " + file.problem), std::string::npos) << run.err;
    }
    const ChildRun emptyData = Game({"--data-dir", "", "--frames", "1"}, home);
    EXPECT_EQ(emptyData.status, 2) << emptyData.Summary();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "xdg"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "home"));
    // Several certificates in one file are fine.
    enginetest::WriteText(dir.path() / "two.pem", authority + engine::ReadTextFile(certificates.localhost.certificate).value_or(""));
    const ChildRun two = Game({"--data-dir", (dir.path() / "data").string(), "--backend", "https://127.0.0.1:9",
                               "--backend-ca", (dir.path() / "two.pem").string(), "--frames", "1"});
    EXPECT_EQ(two.status, 0) << two.Summary();
}

// --backend points the game at a service of this run's own: the pre-configuration, the
// advertising configuration and the probe (its health) all go there.
TEST(CommandLine, TheBackendOptionSendsThePreConfigurationAdvertsAndProbeToThatService) {
    engine::testing::TempDirectory dir;
    engine::testing::TestCertificates certificates{dir.path()};
    backend_test::RunningBackend service{dir.path() / "backend", certificates.localhost};
    const std::vector<std::string> common{"--backend", service.BaseUrl(), "--backend-ca",
                                          certificates.authority.string(), "--frames", "600"};
    auto targets = [&] {
        std::vector<std::string> seen;
        for (const auto& request : service.Received()) seen.push_back(request.method + " " + request.target);
        return seen;
    };
    std::vector<std::string> arguments{"--data-dir", (dir.path() / "data").string()};
    arguments.insert(arguments.end(), common.begin(), common.end());
    const ChildRun run = GameOnline(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto seen = targets();
    for (const char* expected : {"POST /default/getPreConfigMetadata", "POST /config/ads", "HEAD /health"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end())
            << expected << " not among " << ::testing::PrintToString(seen);

    // A probe named on the command line wins over the backend's health.
    const std::size_t before = seen.size();
    arguments = {"--data-dir", (dir.path() / "data2").string(), "--probe-url", service.Url("/health?named")};
    arguments.insert(arguments.end(), common.begin(), common.end());
    EXPECT_EQ(GameOnline(arguments).status, 0);
    const auto later = targets();
    EXPECT_NE(std::find(later.begin() + static_cast<std::ptrdiff_t>(before), later.end(), "HEAD /health?named"),
              later.end());
    EXPECT_EQ(std::find(later.begin() + static_cast<std::ptrdiff_t>(before), later.end(), "HEAD /health"),
              later.end());
}

}  // namespace
