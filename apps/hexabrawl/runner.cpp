#include "apps/hexabrawl/runner.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "apps/hexabrawl/data_directory.hpp"
#include "apps/hexabrawl/gamepad_steps.hpp"
#include "engine/analytics/analytics.hpp"
#include "engine/core/application.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/world.hpp"
#include "engine/driver/driver.hpp"
#include "engine/driver/operation_list.hpp"
#include "engine/media/sound_manager.hpp"
#include "engine/net/web_request.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/ui/unsaved_notice.hpp"
#include "engine/render/mixer_output.hpp"
#include "engine/render/sdl_output.hpp"
#include "engine/ui/canvas.hpp"
#include "game/autoplay.hpp"
#include "game/game_setup.hpp"
#include "game/sound_bank.hpp"
#include "platform/chartboost/simulated_network.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/remote/file_remote_config.hpp"

namespace {

// Shared between the signal handler and the frame service in RunGame. Nothing resets it, so once
// raised it asks for a quit on each later frame too.
std::atomic<bool> interrupted{false};

// Very little may be done inside a signal handler, so it only stores the flag and leaves the
// quitting to the next PollInput phase.
void OnSignal(int) { interrupted = true; }

std::string JoinWords(const std::vector<std::string>& words) {
    std::string joined;
    for (const auto& word : words) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// Whether any active canvas has a graphic to draw (a screen that is built, not a stub).
bool AnythingOnScreen() {
    // One list serves all canvases: the loop returns as soon as it holds anything, so it is still
    // empty whenever another canvas is tried.
    std::vector<engine::Graphic*> graphics;
    for (auto* canvas : engine::Canvas::ActiveCanvases()) {
        engine::GraphicRaycaster::CollectGraphics(*canvas->gameObject(), graphics);
        if (!graphics.empty()) return true;
    }
    return false;
}

}  // namespace

bool WantsWindow(const RunOptions& options, bool displayAvailable) {
    switch (options.window) {
        case WindowMode::On:
            return true;
        case WindowMode::Off:
            return false;
        case WindowMode::Auto:
            // Scripted and counted runs are automation: they stay headless and simulated.
            return displayAvailable && options.script.empty() && !options.frames;
    }
    return false;
}

namespace {

// The folders the game reads its authored data from; without them nothing can start.
bool CheckAssets() {
    const auto assets = engine::Application::DefaultAssetsDirectory();
    for (const char* folder : {"devices", "game", "levels", "modules", "templates", "combat"}) {
        std::error_code error;
        // The error_code form does not throw; a folder that cannot be examined counts as missing.
        if (std::filesystem::is_directory(assets / folder, error)) continue;
        std::cerr << "hexabrawl: the game assets are missing: no folder " << (assets / folder).string()
                  << " (HEXABRAWL_ASSETS names the assets folder)\n";
        return false;
    }
    return true;
}

std::vector<std::string> DeviceProfileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty range, hence no names, instead of an
    // exception. The stem is the profile's name: "fire-tv.json" is listed as "fire-tv".
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    // Directory order is unspecified; sorting keeps the list of choices the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// The options that name things on disk are checked before anything starts, so a typo fails
// at once instead of running on the host profile or a data directory nobody asked for.
bool CheckDataDirectory(const std::filesystem::path& dataDirectory) {
    std::error_code error;
    std::filesystem::create_directories(dataDirectory, error);
    // Looks again because the path has to end up as a directory, not merely exist. The test is
    // skipped when creation failed, which keeps that first error for the message.
    if (!error && !std::filesystem::is_directory(dataDirectory, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        std::cerr << "hexabrawl: --data-dir " << dataDirectory.string() << ": " << error.message() << "\n";
        return false;
    }
    return true;
}

bool CheckDevice(const std::string& device) {
    if (device.empty()) return true;
    const auto assets = engine::Application::DefaultAssetsDirectory();
    // The names are read before the profile is loaded, so that a mistyped one can be answered with
    // the list of valid choices.
    const std::vector<std::string> profiles = DeviceProfileNames(assets / "devices");
    if (std::find(profiles.begin(), profiles.end(), device) == profiles.end()) {
        std::cerr << "hexabrawl: --device " << device << ": no such device profile (choose from " << JoinWords(profiles)
                  << ")\n";
        return false;
    }
    // The engine's own line says what is wrong with the file.
    if (!engine::LoadDeviceProfile(assets, device)) {
        std::cerr << "hexabrawl: --device " << device << ": the profile cannot be read\n";
        return false;
    }
    return true;
}

// Nothing to watch and nothing automated would run headless until interrupted.
int NothingToRun(const std::string& why) {
    // Returns the status as well as printing, so that callers can end the run with a single
    // return.
    std::cerr << "hexabrawl: " << why
              << ": nothing to run without a window; give --script FILE, --frames N or --autoplay (see --help)\n";
    return kExitUsage;
}

// A fresh application on a throwaway data directory, offline, as a development build so
// the development-only operations show too; every scene once.
int ListOperations(const RunOptions& options) {
    std::error_code error;
    auto base = std::filesystem::temp_directory_path(error);
    // mkdtemp replaces the six X's in place with a unique suffix, so the string has to be writable
    // and holds the real folder name afterwards.
    std::string pattern = (base / "hexabrawl-operations-XXXXXX").string();
    if (error || !mkdtemp(pattern.data())) {
        std::cerr << "hexabrawl: --list-operations: cannot make a temporary data directory\n";
        return kExitFailure;
    }
    const std::filesystem::path scratch = pattern;
    // Declared outside the block below because the members are printed after the application is
    // gone.
    std::vector<engine::Inspector::Member> members;
    {
        // The block ends the application's life before its scratch folder is removed.
        engine::ApplicationOptions appOptions;
        appOptions.dataDirectory = scratch;
        appOptions.device = options.device;
        appOptions.development = true;
        engine::Application app(appOptions);
        engine::WebRequests::SetOffline(true);
        RegisterGameContent();
        // The walk's own lines (adverts failing offline, ...) are not the listing.
        engine::Debug::SetEcho(false);
        if (!options.remoteConfig.empty()) Tarvo::Core::Modules::FileRemoteConfig::UseFile(options.remoteConfig);
        // Collects the members while the application is alive and its echo is off; the quit path
        // also runs silently before the echo comes back.
        members = engine::CollectInspectorMembers(app, 3.0, {"CombatDebug.Lose", "CombatDebug.Win"});
        app.RunQuitPath();
        engine::Debug::SetEcho(true);
    }
    // The error is not looked at: a scratch folder that stays behind does not spoil the listing.
    std::filesystem::remove_all(scratch, error);
    engine::PrintInspectorMembers(std::cout, members);
    std::cout << "# every scene walked once; development-only entries work with --development\n";
    return 0;
}

// The steps only the game has: a picture of the frame (from the window, or drawn
// offscreen without one), a scene by name, and whether anything is on screen.
void AddGameSteps(engine::Driver& driver, engine::render::FrameCapture* window,
                  std::unique_ptr<engine::render::OffscreenRenderer>& offscreen) {
    driver.AddStep("screenshot", [window, &offscreen](const std::vector<std::string>& words, std::string& error) {
        if (words.empty()) return error = "'screenshot' expects: screenshot FILE", false;
        engine::render::FrameCapture* capture = window;
        if (!capture) {
            if (!offscreen) offscreen = engine::render::OffscreenRenderer::Create(error);
            if (!offscreen) return error = "screenshot: " + error, false;
            capture = offscreen.get();
        }
        if (!capture->SaveScreenshot(JoinWords(words), error)) return error = "screenshot: " + error, false;
        return true;
    });
    driver.AddStep("load-scene", [](const std::vector<std::string>& words, std::string& error) {
        if (words.size() != 1) return error = "'load-scene' expects: load-scene NAME", false;
        if (!engine::SceneManager::HasScene(words[0])) return error = "no scene named " + words[0], false;
        engine::SceneManager::LoadScene(words[0]);
        return true;
    });
    driver.AddStep("expect-ui", [](const std::vector<std::string>& words, std::string& error) {
        if (!words.empty()) return error = "'expect-ui' expects no arguments", false;
        if (!AnythingOnScreen()) return error = "nothing is on screen", false;
        return true;
    });
}

// Where the store lives: the option's folder, or the player's own; an exit status when neither can be used.
std::optional<int> ResolveDataDirectory(const RunOptions& options, std::filesystem::path& dataDirectory) {
    dataDirectory = options.dataDirectory;
    if (dataDirectory.empty()) {
        const auto found = DefaultDataDirectory();
        if (!found) {
            std::cerr << "hexabrawl: no home directory ($HOME unset and no password entry): give --data-dir DIR\n";
            return kExitUsage;
        }
        dataDirectory = *found;
    }
    if (!CheckDataDirectory(dataDirectory)) return kExitUsage;
    return std::nullopt;
}

std::optional<int> OpenScript(const RunOptions& options, std::ifstream& script) {
    if (options.script.empty()) return std::nullopt;
    script.open(options.script);
    if (!script) {
        std::cerr << "hexabrawl: --script " << options.script.string() << ": cannot be read\n";
        return kExitUsage;
    }
    return std::nullopt;
}

engine::ApplicationOptions MakeApplicationOptions(const RunOptions& options, const std::filesystem::path& dataDirectory,
                                                  bool wantsWindow) {
    engine::ApplicationOptions appOptions;
    appOptions.dataDirectory = dataDirectory;
    appOptions.device = options.device;
    appOptions.seed = options.seed;
    appOptions.development = options.development;
    appOptions.version = HEXA_VERSION;
    // A person watches a window on the real clock. Automation (scripts, frame counts,
    // autoplay) keeps the fast simulated one.
    appOptions.realtime = options.realtime || wantsWindow;
    return appOptions;
}

// The network, the services' settings files and the game's content, once the application is up.
void ConfigureRun(const RunOptions& options) {
    engine::WebRequests::SetOffline(options.offline);
    if (options.analytics) engine::Analytics::OverrideEnabled(*options.analytics);
    // A script's `seconds 2` against a real backend means two seconds the network also had.
    engine::WebRequests::SetPaceSimulatedTime(true);

    RegisterGameContent();
    if (!options.remoteConfig.empty()) Tarvo::Core::Modules::FileRemoteConfig::UseFile(options.remoteConfig);
    if (!options.adNetwork.empty()) platform::chartboost::SimulatedNetwork::UseSettingsFile(options.adNetwork);
    if (!options.backendUrl.empty())
        Tarvo::CoreConfig::UseBackend(options.backendUrl,
                                      options.backendCertificateAuthorities.empty()
                                          ? std::filesystem::path()
                                          : std::filesystem::absolute(options.backendCertificateAuthorities));
    if (!options.probeUrl.empty()) Tarvo::CoreConfig::UseConnectivityProbe(options.probeUrl);
    if (options.autoplayLevels) EnableAutoplay(*options.autoplayLevels);
}

// The window when one is wanted; an exit status when the run cannot go on without it.
std::optional<int> OpenWindow(const RunOptions& options, bool wantsWindow, bool automated,
                              std::unique_ptr<engine::render::GameWindow>& window) {
    if (!wantsWindow) return std::nullopt;
    std::string error;
    window = engine::render::GameWindow::Open(engine::Application::productName(), error);
    if (window) return std::nullopt;
    if (options.window == WindowMode::On) {
        std::cerr << "hexabrawl: " << error << "\n";
        return kExitFailure;
    }
    if (!automated) return NothingToRun("no window (" + error + ")");
    engine::Debug::LogWarning("No window (" + error + "); running headless");
    return std::nullopt;
}

void StartSound(const RunOptions& options, const engine::render::GameWindow* window) {
    // A player at the window closes adverts; headless they close when their time is up.
    platform::chartboost::SimulatedNetwork::SetClosesWhenTimeIsUp(!window);
    // Only a person at a window hears the game.
    if (!window || options.mute) return;
    std::string error;
    if (auto output = engine::render::MixerOutput::Open(MakeGameSounds(), error))
        engine::SoundManager::SetOutput(std::move(output));
    else
        engine::Debug::LogWarning("No sound (" + error + ")");
}

void QuitOnSignals(engine::Application& app) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);  // the terminal it was started from closed
    // A signal asks to quit as closing the window does, whatever is running.
    app.AddFrameService(engine::FramePhase::PollInput, [] {
        if (interrupted) engine::Application::Quit();
    });
}

// The script, the frame count, or else the game until it quits; then the normal quit path.
int Play(engine::Application& app, const RunOptions& options, std::ifstream& script,
         std::optional<engine::Driver>& driver) {
    int status = 0;
    if (driver) status = driver->Run(script, options.script.string());
    if (options.frames) app.StepFrames(*options.frames);
    if (!script.is_open() && !options.frames) {
        while (!app.QuitRequested()) app.Frame();
    }
    // Every way out takes the normal quit path: the quitting event, quit hooks, save.
    app.RunQuitPath();
    if (!app.ProgressSaved()) return 2;
    if (const auto failure = AutoplayFailure()) {
        std::cerr << "autoplay: could not finish: " << *failure << "\n";
        return kExitFailure;
    }
    return status;
}

}  // namespace

int RunGame(const RunOptions& options) {
    engine::Debug::SetThreshold(options.logLevel);
    engine::Debug::SetTimestamps(options.logTime);
    if (!CheckAssets()) return kExitFailure;
    if (!CheckDevice(options.device)) return kExitUsage;
    if (options.listOperations) return ListOperations(options);
    std::filesystem::path dataDirectory;
    if (const auto exit = ResolveDataDirectory(options, dataDirectory)) return *exit;
    std::ifstream script;
    if (const auto exit = OpenScript(options, script)) return *exit;
    const bool wantsWindow = !options.listScenes && WantsWindow(options, engine::render::DisplayAvailable());
    const bool automated = !options.script.empty() || options.frames || options.autoplayLevels;
    if (!wantsWindow && !automated && !options.listScenes)
        return NothingToRun(options.window == WindowMode::Off ? "--headless" : "no display");

    engine::Application app(MakeApplicationOptions(options, dataDirectory, wantsWindow));
    ConfigureRun(options);
    if (options.listScenes) {
        for (const auto& name : engine::SceneManager::SceneNames()) std::cout << name << "\n";
        return 0;
    }

    std::unique_ptr<engine::render::GameWindow> window;
    if (const auto exit = OpenWindow(options, wantsWindow, automated, window)) return *exit;
    StartSound(options, window.get());
    // Headless, controllers start with a script's first pad step: a real one left on the
    // desk must not play into automated runs.
    GamepadSupport gamepads(app, options.gamepadMappings);
    if (window) gamepads.Start();
    // Made before the first scene, so a script's expect-log sees the start-up's lines too.
    std::unique_ptr<engine::render::OffscreenRenderer> offscreen;
    std::optional<engine::Driver> driver;
    if (script.is_open()) {
        driver.emplace(app, std::cout, std::cerr);
        driver->SetStrict(options.strict);
        AddGameSteps(*driver, window.get(), offscreen);
        gamepads.AddSteps(*driver);
    }
    app.world().LoadSceneNow(FirstSceneName());
    if (const auto* store = engine::PlayerPrefs::Store(); store && !store->MemoryOnlyReason().empty())
        engine::ShowUnsavedProgressNotice(store->MemoryOnlyReason());

    QuitOnSignals(app);
    return Play(app, options, script, driver);
}
