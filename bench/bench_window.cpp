// What a player without a GPU sees: the real main menu and a real fight in a window on a
// virtual X display (Xvfb, started here on a free display; OpenGL there is Mesa's llvmpipe),
// on the real clock at 60 frames a second. Each reports frames per second, frames presented,
// CPU per presented frame (this process and the X server) and heap allocations per frame
// (operator new, every thread); beside them, in the same run, the floor: bench_window_floor,
// which only uploads and presents one full-window picture per frame on the same path.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/window_measure.hpp"
#include "engine/core/application.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/net/web_request.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/render/sdl_output.hpp"
#include "engine/testing/allocation_hook/allocation_counter.hpp"
#include "engine/testing/child_process.hpp"
#include "engine/testing/temp_directory.hpp"
#include "game/game_setup.hpp"
#include "platform/combat/autopilot.hpp"
#include "tests/game/desktop/virtual_display.hpp"

namespace {

constexpr double kMeasuredSeconds = 3;
constexpr int kFightLevel = 5;
pid_t xServer = 0;

void ReportSample(benchmark::State& state, const window_bench::Sample& sample, double frames, double presented) {
    state.SetIterationTime(sample.wall);
    state.counters["frames_per_second"] = frames / sample.wall;
    state.counters["presents_per_second"] = presented / sample.wall;
    if (presented > 0) {
        state.counters["cpu_ms_per_present"] = 1000 * (sample.processCpu + sample.serverCpu) / presented;
        state.counters["process_ms_per_present"] = 1000 * sample.processCpu / presented;
        state.counters["x_server_ms_per_present"] = 1000 * sample.serverCpu / presented;
    }
    state.counters["cpu_percent_of_core"] = 100 * (sample.processCpu + sample.serverCpu) / sample.wall;
}

enum class Screen { Menu, Fight };

// The game on the real clock in a window, reached as a player reaches it.
void GameInWindow(benchmark::State& state, Screen screen) {
    for (auto _ : state) {
        engine::Debug::SetEcho(false);
        engine::testing::TempDirectory data{"hexa-bench-window"};
        engine::ApplicationOptions options;
        options.dataDirectory = data.path();
        options.realtime = true;
        options.seed = 1;
        engine::Application app(options);
        engine::WebRequests::SetOffline(true);
        RegisterGameContent();
        std::string error;
        auto window = engine::render::GameWindow::Open("Hexabrawl window bench", error);
        if (!window) return state.SkipWithError(("no window: " + error).c_str());
        app.world().LoadSceneNow(FirstSceneName());
        for (int i = 0; i < 1200 && engine::SceneManager::ActiveSceneName() != "MainMenu"; ++i) app.Frame();
        if (engine::SceneManager::ActiveSceneName() != "MainMenu")
            return state.SkipWithError("the main menu did not come up");
        if (screen == Screen::Fight) {
            combat::Autopilot::SetEnabled(true);
            engine::PlayerPrefs::SetInt("TotalUnlockLevels", kFightLevel);
            app.world().LoadSceneNow("LevelSelection");
            app.StepFrames(2);
            const auto level = std::to_string(kFightLevel);
            if (engine::Inspector::Call("levelSelection", "LoadScene", level) != engine::Inspector::CallResult::Ok)
                return state.SkipWithError("the level selection did not load the level");
            for (int i = 0; i < 3600 && engine::SceneManager::ActiveSceneName() != "Level" + level; ++i) app.Frame();
            if (engine::SceneManager::ActiveSceneName() != "Level" + level)
                return state.SkipWithError("the level did not load");
        }
        app.StepSeconds(1.5);  // entrance animations; in a fight, the hero and the first wave
        const auto presentedBefore = window->framesPresented();
        const auto framesBefore = engine::Time::frameCount();
        // The stopwatch reads /proc, which allocates: it stays outside the count.
        const window_bench::Stopwatch watch(xServer);
        engine::testing::AllocationCounter::CountAllThreads(true);
        app.StepSeconds(kMeasuredSeconds);
        engine::testing::AllocationCounter::CountAllThreads(false);
        const auto sample = watch.Stop();
        const auto frames = static_cast<double>(engine::Time::frameCount() - framesBefore);
        ReportSample(state, sample, frames, static_cast<double>(window->framesPresented() - presentedBefore));
        state.counters["allocs_per_frame"] =
            static_cast<double>(engine::testing::AllocationCounter::AllThreads()) / std::max(frames, 1.0);
        window.reset();
        app.RunQuitPath();
    }
}

void Floor(benchmark::State& state) {
    for (auto _ : state) {
        const auto run = engine::testing::RunChild(
            HEXA_FLOOR_BINARY, {std::to_string(kMeasuredSeconds), std::to_string(static_cast<long>(xServer))});
        if (!run.Succeeded()) return state.SkipWithError(("the floor program failed: " + run.err).c_str());
        std::istringstream line(run.out);
        long frames = 0;
        window_bench::Sample sample;
        std::string word;
        while (line >> word) {
            const auto equals = word.find('=');
            if (equals == std::string::npos) continue;
            const auto key = word.substr(0, equals);
            const double value = std::stod(word.substr(equals + 1));
            if (key == "frames") frames = static_cast<long>(value);
            if (key == "wall") sample.wall = value;
            if (key == "process_cpu") sample.processCpu = value;
            if (key == "server_cpu") sample.serverCpu = value;
        }
        if (sample.wall <= 0) return state.SkipWithError(("the floor program said: " + run.out).c_str());
        ReportSample(state, sample, static_cast<double>(frames), static_cast<double>(frames));
    }
}

}  // namespace

BENCHMARK(Floor)->Name("Window/Floor")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(GameInWindow, Menu, Screen::Menu)
    ->Name("Window/MainMenu")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(GameInWindow, Fight, Screen::Fight)
    ->Name("Window/Fight")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    VirtualDisplay display;
    std::string error;
    if (!display.Start(error)) {
        std::fprintf(stderr, "bench_window: %s\n", error.c_str());
        return 1;
    }
    xServer = display.pid();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
