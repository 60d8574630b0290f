#include "apps/hexabrawl/runner.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/world.hpp"
#include "engine/driver/driver.hpp"
#include "engine/net/web_request.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/prefs/unsaved_notice.hpp"
#include "engine/render/sdl_output.hpp"
#include "engine/ui/canvas.hpp"
#include "game/autoplay.hpp"
#include "game/game_setup.hpp"
#include "sdk/remote/file_remote_config.hpp"

namespace {

std::atomic<bool> interrupted{false};

void OnSignal(int) { interrupted = true; }

std::string JoinWords(const std::vector<std::string>& words) {
    std::string joined;
    for (const auto& word : words) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// Whether any active canvas has a graphic to draw (a screen that is built, not a stub).
bool AnythingOnScreen() {
    std::vector<engine::Graphic*> graphics;
    for (auto* canvas : engine::Canvas::ActiveCanvases()) {
        engine::GraphicRaycaster::CollectGraphics(*canvas->gameObject(), graphics);
        if (!graphics.empty()) return true;
    }
    return false;
}

}  // namespace

std::filesystem::path DefaultDataDirectory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "hexabrawl";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "hexabrawl";
    return std::filesystem::current_path() / "hexabrawl-data";
}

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

// The options that name things on disk: checked before anything starts, so a typo fails
// at once instead of running on the host profile or a data directory nobody asked for.
bool CheckOptions(const RunOptions& options, const std::filesystem::path& dataDirectory) {
    std::error_code error;
    std::filesystem::create_directories(dataDirectory, error);
    if (!error && !std::filesystem::is_directory(dataDirectory, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        std::cerr << "hexabrawl: --data-dir " << dataDirectory.string() << ": " << error.message() << "\n";
        return false;
    }
    if (!options.device.empty() &&
        !engine::LoadDeviceProfile(engine::Application::DefaultAssetsDirectory(), options.device)) {
        std::cerr << "hexabrawl: --device " << options.device << ": no such device profile\n";
        return false;
    }
    return true;
}

}  // namespace

int RunGame(const RunOptions& options) {
    const auto dataDirectory = options.dataDirectory.empty() ? DefaultDataDirectory() : options.dataDirectory;
    if (!CheckOptions(options, dataDirectory)) return 1;
    std::ifstream script;
    if (!options.script.empty()) {
        script.open(options.script);
        if (!script) {
            std::cerr << "hexabrawl: cannot read the script " << options.script.string() << "\n";
            return 1;
        }
    }
    const bool wantsWindow = !options.listScenes && WantsWindow(options, engine::render::DisplayAvailable());

    engine::ApplicationOptions appOptions;
    appOptions.dataDirectory = dataDirectory;
    appOptions.device = options.device;
    appOptions.seed = options.seed;
    appOptions.development = options.development;
    // A person watches a window, and an idle headless run should not spin: both run on the
    // real clock. Automation (scripts, frame counts, autoplay) keeps the fast simulated one.
    const bool automated = !options.script.empty() || options.frames || options.autoplayLevels;
    appOptions.realtime = options.realtime || wantsWindow || !automated;
    engine::Application app(appOptions);
    engine::WebRequests::SetOffline(options.offline);

    RegisterGameContent();
    if (!options.remoteConfig.empty()) Tarvo::Core::Modules::FileRemoteConfig::UseFile(options.remoteConfig);
    if (options.autoplayLevels) EnableAutoplay(*options.autoplayLevels);
    if (options.listScenes) {
        for (const auto& name : engine::SceneManager::SceneNames()) std::cout << name << "\n";
        return 0;
    }

    std::unique_ptr<engine::render::GameWindow> window;
    if (wantsWindow) {
        std::string error;
        window = engine::render::GameWindow::Open(engine::Application::productName(), error);
        if (!window) {
            if (options.window == WindowMode::On) {
                std::cerr << "hexabrawl: " << error << "\n";
                return 1;
            }
            engine::Debug::Log("No window (" + error + "); running headless");
        }
    }
    app.world().LoadSceneNow(FirstSceneName());
    if (const auto* store = engine::PlayerPrefs::Store(); store && !store->MemoryOnlyReason().empty())
        engine::ShowUnsavedProgressNotice(store->MemoryOnlyReason());

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    int status = 0;
    if (script.is_open()) {
        std::unique_ptr<engine::render::OffscreenRenderer> offscreen;
        engine::Driver driver(app, std::cout, std::cerr);
        driver.AddStep("screenshot", [&](const std::vector<std::string>& words, std::string& error) {
            if (words.empty()) return error = "'screenshot' expects: screenshot FILE", false;
            engine::render::FrameCapture* capture = window.get();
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
        status = driver.Run(script, options.script.string());
    }
    if (options.frames) app.StepFrames(*options.frames);
    // Without a script or a frame count the game runs until it quits or is interrupted.
    if (!script.is_open() && !options.frames) {
        while (!app.QuitRequested() && !interrupted) app.Frame();
    }
    // Every way out takes the normal quit path: the quitting event, quit hooks, save.
    app.RunQuitPath();
    if (!app.ProgressSaved()) return 2;
    return status;
}
