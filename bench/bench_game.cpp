// What a player runs, each beside its baseline in the same run: the main menu's idle frame
// and a fight's frame against the empty scene's frame; their heap allocations; the cold
// start of the game (process start to the first main-menu frame) against `hexabrawl --help`;
// and the headless simulation speed of the game playing ten levels by itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/application.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/net/web_request.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/testing/allocation_hook/allocation_counter.hpp"
#include "engine/testing/child_process.hpp"
#include "engine/testing/temp_directory.hpp"
#include "game/autoplay.hpp"
#include "game/game_setup.hpp"
#include "platform/combat/autopilot.hpp"
#include "platform/combat/ui_manager.hpp"

using engine::testing::AllocationCounter;

namespace {

constexpr int kMenuFrames = 6000;
constexpr int kFightFrames = 1200;
constexpr std::uint64_t kFightSeed = 1;
// Level 5 at seed 1 lasts about 30 s: the measured frames are all combat (waves, strikes,
// enemies beaten and replaced), none of them the result screen.
constexpr int kFightLevel = 5;

// A headless application on the simulated clock, offline, as `hexabrawl --headless --offline`
// runs it; with the game's content unless `empty`.
struct GameApp {
    explicit GameApp(bool empty = false, std::uint64_t seed = kFightSeed) {
        engine::Debug::SetEcho(false);
        engine::ApplicationOptions options;
        options.dataDirectory = dir.path();
        options.seed = seed;
        app = std::make_unique<engine::Application>(options);
        engine::WebRequests::SetOffline(true);
        if (!empty) RegisterGameContent();
    }
    // The game's own start, frame by frame until the main menu is on screen.
    bool StartToMainMenu() {
        app->world().LoadSceneNow(FirstSceneName());
        for (int i = 0; i < 600 && engine::SceneManager::ActiveSceneName() != "MainMenu"; ++i) app->Frame();
        return engine::SceneManager::ActiveSceneName() == "MainMenu";
    }
    // A level at a fixed seed with the autopilot fighting, reached as a player reaches it: the
    // game's start, the level selection's button (its advert, closing by itself headless) and
    // the loading screen.
    bool EnterFight() {
        if (!StartToMainMenu()) return false;
        combat::Autopilot::SetEnabled(true);
        engine::PlayerPrefs::SetInt("TotalUnlockLevels", kFightLevel);
        app->world().LoadSceneNow("LevelSelection");
        app->StepFrames(2);
        const auto level = std::to_string(kFightLevel);
        if (engine::Inspector::Call("levelSelection", "LoadScene", level) != engine::Inspector::CallResult::Ok)
            return false;
        const std::string scene = "Level" + level;
        for (int i = 0; i < 3600 && engine::SceneManager::ActiveSceneName() != scene; ++i) app->Frame();
        app->StepFrames(2);
        return engine::SceneManager::ActiveSceneName() == scene;
    }
    engine::testing::TempDirectory dir{"hexa-bench-game"};
    std::unique_ptr<engine::Application> app;
};

// ---- frames: the empty scene, the main menu idle, a fight ----------------------------------

void BM_EmptySceneIdleFrame(benchmark::State& state) {
    GameApp bench(true);
    bench.app->StepFrames(600);
    for (auto _ : state) bench.app->Frame();
}
BENCHMARK(BM_EmptySceneIdleFrame);

void BM_MainMenuIdleFrame(benchmark::State& state) {
    GameApp bench;
    if (!bench.StartToMainMenu()) return state.SkipWithError("the main menu did not come up");
    bench.app->StepFrames(600);  // the menu's entrance animations have finished
    for (auto _ : state) bench.app->Frame();
}
BENCHMARK(BM_MainMenuIdleFrame);

bool ResultShown() {
    const auto* ui = combat::UIManager::Instance();
    return ui && (ui->IsMenuShown("LevelComplete") || ui->IsMenuShown("GameOver"));
}

// A fight is measured a fight at a time: each iteration is kFightFrames frames of a fresh level.
void BM_FightFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<GameApp>();
        if (!bench->EnterFight()) return state.SkipWithError("the level did not load");
        state.ResumeTiming();
        for (int i = 0; i < kFightFrames; ++i) bench->app->Frame();
        state.PauseTiming();
        if (ResultShown()) return state.SkipWithError("the fight ended inside the measured frames");
        bench.reset();
        state.ResumeTiming();
    }
    state.counters["per_frame"] =
        benchmark::Counter(kFightFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FightFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- heap allocations per frame ------------------------------------------------------------

// Allocations of every thread over `frames` frames.
std::uint64_t CountAllocations(engine::Application& app, int frames) {
    AllocationCounter::CountAllThreads(true);
    app.StepFrames(frames);
    AllocationCounter::CountAllThreads(false);
    return AllocationCounter::AllThreads();
}

void ReportAllocations(benchmark::State& state, std::uint64_t total, int frames) {
    state.counters["allocs_total"] = static_cast<double>(total);
    state.counters["allocs_per_frame"] = static_cast<double>(total) / frames;
    state.counters["frames"] = frames;
}

void BM_MainMenuAllocations(benchmark::State& state) {
    GameApp bench;
    if (!bench.StartToMainMenu()) return state.SkipWithError("the main menu did not come up");
    bench.app->StepFrames(600);
    // The hook must see the engine's own allocations: making an object allocates.
    AllocationCounter::CountAllThreads(true);
    engine::GameObject::Destroy(engine::GameObject::Create("probe"));
    AllocationCounter::CountAllThreads(false);
    if (AllocationCounter::AllThreads() == 0) return state.SkipWithError("the allocation hook counts nothing");
    bench.app->StepFrames(1);  // the probe goes
    std::uint64_t total = 0;
    for (auto _ : state) total = CountAllocations(*bench.app, kMenuFrames);
    ReportAllocations(state, total, kMenuFrames);
}
BENCHMARK(BM_MainMenuAllocations)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FightAllocations(benchmark::State& state) {
    GameApp bench;
    if (!bench.EnterFight()) return state.SkipWithError("the level did not load");
    bench.app->StepFrames(60);  // the fight's first second: the hero and the first wave are on stage
    std::uint64_t total = 0;
    for (auto _ : state) total = CountAllocations(*bench.app, kFightFrames);
    if (ResultShown()) return state.SkipWithError("the fight ended inside the measured frames");
    ReportAllocations(state, total, kFightFrames);
}
BENCHMARK(BM_FightAllocations)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- cold start ----------------------------------------------------------------------------

// Runs the game binary to its end; false when it could not run or failed.
bool RunGame(const std::vector<std::string>& arguments) {
    return engine::testing::RunChild(HEXA_GAME_BINARY, arguments).Succeeded();
}

void BM_ProcessHelp(benchmark::State& state) {
    for (auto _ : state)
        if (!RunGame({"--help"})) return state.SkipWithError("hexabrawl --help failed");
}
BENCHMARK(BM_ProcessHelp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first scene and the frames to the main menu's first, on a fresh data directory each time.
void BM_ColdStartToMainMenu(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        engine::testing::TempDirectory data{"hexa-bench-game"};
        state.ResumeTiming();
        if (!RunGame({"--headless", "--offline", "--data-dir", data.path().string(), "--frames", "3"}))
            return state.SkipWithError("the game failed");
    }
}
BENCHMARK(BM_ColdStartToMainMenu)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- headless simulation speed -------------------------------------------------------------

// The game plays ten levels by itself from its first screen (`--autoplay --autoplay-levels 10
// --seed 1 --headless`); `sim_per_wall` is simulated seconds per wall-clock second.
// The calling thread's time on a CPU and waiting for one (runnable, not running), in seconds,
// as the scheduler counts them.
struct ThreadTimes {
    double cpu = 0, runQueue = 0;
};
ThreadTimes ThisThreadTimes() {
    ThreadTimes times;
    std::ifstream schedstat("/proc/thread-self/schedstat");
    double cpuNs = 0, runQueueNs = 0;
    if (schedstat >> cpuNs >> runQueueNs) times = {cpuNs * 1e-9, runQueueNs * 1e-9};
    return times;
}

// The frame thread's wall time beside its own CPU time over the same frames. What is left is
// time waiting for a CPU the machine gave to another thread (of this process on a single core,
// or another process on a loaded machine) and time blocked: on the preference writer, a lock or
// the disk. The blocked time is the part the game controls.
void BM_AutoplayTenLevels(benchmark::State& state) {
    double simulated = 0, wall = 0, cpu = 0, runQueue = 0;
    for (auto _ : state) {
        GameApp bench(false, 1);
        EnableAutoplay(10);
        std::ostringstream quiet;
        SetAutoplayOutput(quiet);
        const auto start = std::chrono::steady_clock::now();
        const ThreadTimes before = ThisThreadTimes();
        bench.app->world().LoadSceneNow(FirstSceneName());
        while (!bench.app->QuitRequested()) bench.app->Frame();
        const ThreadTimes after = ThisThreadTimes();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += after.cpu - before.cpu;
        runQueue += after.runQueue - before.runQueue;
        simulated += engine::Time::realtimeAsDouble();
        if (quiet.str().find("done: 10 levels complete") == std::string::npos)
            return state.SkipWithError("the autoplay did not complete ten levels");
    }
    if (cpu <= 0) return state.SkipWithError("no per-thread scheduler times (/proc/thread-self/schedstat)");
    const double iterations = static_cast<double>(state.iterations());
    state.counters["simulated_s"] = simulated / iterations;
    state.counters["sim_per_wall"] = simulated / wall;
    state.counters["frame_wall_ms"] = wall * 1e3 / iterations;
    state.counters["frame_cpu_ms"] = cpu * 1e3 / iterations;
    state.counters["frame_runqueue_ms"] = runQueue * 1e3 / iterations;
    state.counters["frame_blocked_ms"] = std::max(0.0, wall - cpu - runQueue) * 1e3 / iterations;
    state.counters["wall_per_cpu"] = wall / cpu;
    state.counters["wall_less_runqueue_per_cpu"] = (wall - runQueue) / cpu;
}
BENCHMARK(BM_AutoplayTenLevels)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
