// CPU taken by the idle main menu, as a player leaves it open: the real menu on the real
// clock at 60 frames a second, drawn in a window that presents with vsync. Beside it, in
// the same run: the menu with its backdrop's scroll stopped (what the scroll costs), the
// same window hidden (it waits for events instead of drawing) and the menu with no window
// at all (the engine's own share). Needs a display: run it under xvfb-run (bench/README.md).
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
#include "engine/core/find_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/render/sdl_output.hpp"
#include "game/game_setup.hpp"
#include "game/menu_effects.hpp"

namespace {

enum class Shown { Window, WindowStillBackdrop, HiddenWindow, NoWindow };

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
    double percent = 0, framesPerSecond = 0, presentsPerSecond = 0, cpuPerPresent = 0;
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
        if (shown == Shown::WindowStillBackdrop) {
            auto* scroll = engine::FindObjectOfType<Scroll>();
            if (!scroll) {
                state.SkipWithError("the menu has no scrolling backdrop");
                return;
            }
            scroll->speed = 0;
        }
        if (shown == Shown::HiddenWindow)
            for (Uint32 id = 1; id < 16; ++id)
                if (SDL_Window* sdlWindow = SDL_GetWindowFromID(id)) SDL_HideWindow(sdlWindow);
        app.StepSeconds(0.5);
        const std::uint64_t presentedBefore = window ? window->framesPresented() : 0;
        const std::int64_t framesBefore = engine::Time::frameCount();
        const double cpuBefore = CpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        app.StepSeconds(3);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double cpu = CpuSeconds() - cpuBefore;
        percent = 100 * cpu / wall;
        framesPerSecond = static_cast<double>(engine::Time::frameCount() - framesBefore) / wall;
        if (window) {
            const auto presented = static_cast<double>(window->framesPresented() - presentedBefore);
            presentsPerSecond = presented / wall;
            if (presented > 0) cpuPerPresent = 1000 * cpu / presented;
        }
        state.SetIterationTime(wall);
        window.reset();
        app.RunQuitPath();
    }
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    state.counters["cpu_percent_of_core"] = percent;
    state.counters["frames_per_second"] = framesPerSecond;
    state.counters["frames_presented_per_second"] = presentsPerSecond;
    state.counters["cpu_ms_per_presented_frame"] = cpuPerPresent;
}

}  // namespace

BENCHMARK_CAPTURE(IdleMenu, Window, Shown::Window)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, WindowStillBackdrop, Shown::WindowStillBackdrop)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, HiddenWindow, Shown::HiddenWindow)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, NoWindow, Shown::NoWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
