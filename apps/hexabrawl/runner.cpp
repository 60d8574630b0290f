#include "apps/hexabrawl/runner.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/driver/driver.hpp"
#include "game/game_setup.hpp"

namespace {

std::atomic<bool> interrupted{false};

void OnSignal(int) { interrupted = true; }

}  // namespace

std::filesystem::path DefaultDataDirectory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "hexabrawl";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "hexabrawl";
    return std::filesystem::current_path() / "hexabrawl-data";
}

int RunGame(const RunOptions& options) {
    std::ifstream script;
    if (!options.script.empty()) {
        script.open(options.script);
        if (!script) {
            std::cerr << "hexabrawl: cannot read the script " << options.script.string() << "\n";
            return 1;
        }
    }

    engine::ApplicationOptions appOptions;
    appOptions.dataDirectory = options.dataDirectory.empty() ? DefaultDataDirectory() : options.dataDirectory;
    appOptions.device = options.device;
    appOptions.seed = options.seed;
    appOptions.development = options.development;
    appOptions.realtime = options.realtime;
    engine::Application app(appOptions);

    RegisterGameContent();
    app.world().LoadSceneNow(FirstSceneName());

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    int status = 0;
    if (script.is_open()) {
        engine::Driver driver(app, std::cout, std::cerr);
        status = driver.Run(script, options.script.string());
    }
    if (options.frames) app.StepFrames(*options.frames);
    // Without a script or a frame count the game runs until it quits or is interrupted.
    if (!script.is_open() && !options.frames) {
        while (!app.QuitRequested() && !interrupted) app.Frame();
    }
    // Every way out takes the normal quit path: the quitting event, quit hooks, save.
    app.RunQuitPath();
    return status;
}
