// CPU taken by the idle main menu, as a player leaves it open: the real menu on the real
// clock at 60 frames a second, drawn in a window that presents with vsync. Beside it, in
// the same run: the same window hidden (it waits for events instead of drawing) and the
// menu with no window at all (the engine's own share). Needs a display: run it under
// xvfb-run (bench/README.md).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/render/sdl_output.hpp"
#include "game/game_setup.hpp"

namespace {

enum class Shown { Window, HiddenWindow, NoWindow };

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void IdleMenu(benchmark::State& state, Shown shown) {
    const auto data = std::filesystem::temp_directory_path() / ("hexabrawl-bench-idle-" + std::to_string(getpid()));
    engine::ApplicationOptions options;
    options.dataDirectory = data;
    options.realtime = true;
    double percent = 0;
    for (auto _ : state) {
        engine::Debug::SetEcho(false);
        engine::Application app(options);
        RegisterGameContent();
        std::unique_ptr<engine::render::GameWindow> window;
        if (shown != Shown::NoWindow) {
            std::string error;
            window = engine::render::GameWindow::Open("Hexabrawl idle bench", error);
            if (!window) {
                state.SkipWithError(("no window: " + error).c_str());
                return;
            }
        }
        app.world().LoadSceneNow("MainMenu");
        app.StepSeconds(1);  // the menu's start and its first drawing
        if (shown == Shown::HiddenWindow)
            for (Uint32 id = 1; id < 16; ++id)
                if (SDL_Window* sdlWindow = SDL_GetWindowFromID(id)) SDL_HideWindow(sdlWindow);
        app.StepSeconds(0.5);
        const double cpuBefore = CpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        app.StepSeconds(3);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        percent = 100 * (CpuSeconds() - cpuBefore) / wall;
        state.SetIterationTime(wall);
        window.reset();
        app.RunQuitPath();
    }
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    state.counters["cpu_percent_of_core"] = percent;
}

}  // namespace

BENCHMARK_CAPTURE(IdleMenu, Window, Shown::Window)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, HiddenWindow, Shown::HiddenWindow)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, NoWindow, Shown::NoWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
