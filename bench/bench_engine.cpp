// The engine's frame costs: one routine resume with 100 000 live routines stepped once per
// frame through the real scheduler, next to Lua 5.4 coroutines resumed from C (the scripting
// baseline); one idle frame; and the heap allocations of a steady-state frame, counted by a
// global operator new hook (engine/testing/allocation_hook).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <lua.hpp>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/application.hpp"
#include "engine/core/behaviour.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/allocation_hook/allocation_counter.hpp"
#include "engine/testing/temp_directory.hpp"

using engine::testing::AllocationCounter;

namespace {

constexpr int kRoutines = 100'000;

// A headless application on the simulated clock (60 fps) with an empty scene.
struct BenchApp {
    BenchApp() {
        engine::Debug::SetEcho(false);
        engine::ApplicationOptions options;
        options.dataDirectory = dir.path();
        app = std::make_unique<engine::Application>(options);
    }
    engine::testing::TempDirectory dir{"hexa-bench-engine"};
    std::unique_ptr<engine::Application> app;
};

class Host : public engine::Behaviour {
    ENGINE_COMPONENT("Host")
};

// A behaviour with an Update of its own, for the steady-state frame.
class Spinner : public engine::Behaviour {
    ENGINE_COMPONENT("Spinner")
public:
    float angle = 0;

protected:
    void Update() override { angle += 90 * engine::Time::deltaTime(); }
    void LateUpdate() override { gameObject()->transform.localRotation = engine::Quaternion::Euler(0, angle, 0); }
};

engine::Routine EveryFrame() {
    for (;;) co_yield nullptr;
}
engine::Routine EveryGameHalfSecond() {
    for (;;) co_yield engine::WaitForSeconds{0.5f};
}
engine::Routine EveryRealQuarterSecond() {
    for (;;) co_yield engine::WaitForSecondsRealtime{0.25f};
}

// ---- one routine resume: engine scheduler vs lua_resume -----------------------------------

void BM_EngineRoutineResume(benchmark::State& state) {
    BenchApp bench;
    // 1000 behaviours hosting 100 routines each.
    for (int b = 0; b < kRoutines / 100; ++b) {
        auto* host = engine::GameObject::Create("host " + std::to_string(b))->AddComponent<Host>();
        for (int r = 0; r < 100; ++r) host->StartRoutine(EveryFrame());
    }
    if (bench.app->world().RunningRoutineCount() != kRoutines) state.SkipWithError("routines did not start");
    bench.app->StepFrames(10);
    for (auto _ : state) bench.app->Frame();
    state.counters["resumes"] = benchmark::Counter(kRoutines, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["per_resume"] =
        benchmark::Counter(kRoutines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineRoutineResume)->Unit(benchmark::kMillisecond);

void BM_LuaResume(benchmark::State& state) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_dostring(lua, "return function() while true do coroutine.yield() end end") != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    const int body = lua_gettop(lua);
    std::vector<lua_State*> threads;
    threads.reserve(kRoutines);
    for (int i = 0; i < kRoutines; ++i) {
        lua_State* thread = lua_newthread(lua);
        lua_pushvalue(lua, body);
        lua_xmove(lua, thread, 1);
        luaL_ref(lua, LUA_REGISTRYINDEX);  // keeps the thread alive; pops it
        threads.push_back(thread);
    }
    auto resumeAll = [&] {
        for (lua_State* thread : threads) {
            int results = 0;
            if (lua_resume(thread, lua, 0, &results) != LUA_YIELD) return false;
            lua_pop(thread, results);
        }
        return true;
    };
    for (int frame = 0; frame < 10; ++frame) resumeAll();  // the first resume enters the body
    for (auto _ : state)
        if (!resumeAll()) state.SkipWithError("a coroutine did not yield");
    state.counters["resumes"] = benchmark::Counter(kRoutines, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["per_resume"] =
        benchmark::Counter(kRoutines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    lua_close(lua);
}
BENCHMARK(BM_LuaResume)->Unit(benchmark::kMillisecond);

// ---- destroying 1000 hosts of 100 routines each -----------------------------------------

void BM_DestroyHostsWithRoutines(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<BenchApp>();
        std::vector<engine::GameObject*> hosts;
        for (int b = 0; b < kRoutines / 100; ++b) {
            hosts.push_back(engine::GameObject::Create("host " + std::to_string(b)));
            auto* host = hosts.back()->AddComponent<Host>();
            for (int r = 0; r < 100; ++r) host->StartRoutine(EveryFrame());
        }
        bench->app->StepFrames(2);
        state.ResumeTiming();
        for (auto* host : hosts) engine::GameObject::Destroy(host);
        bench->app->Frame();  // the destructions, and the frame around them
        state.PauseTiming();
        if (bench->app->world().RunningRoutineCount() != 0) state.SkipWithError("routines outlived their hosts");
        bench.reset();  // the application and its data directory go untimed
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DestroyHostsWithRoutines)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- one idle frame -----------------------------------------------------------------------

void BM_IdleFrame(benchmark::State& state) {
    BenchApp bench;
    bench.app->StepFrames(10);
    for (auto _ : state) bench.app->Frame();
}
BENCHMARK(BM_IdleFrame);

// ---- heap allocations of a steady-state frame ---------------------------------------------

void BM_SteadyStateFrameAllocations(benchmark::State& state) {
    BenchApp bench;
    for (int b = 0; b < 30; ++b) {
        auto* host = engine::GameObject::Create("host " + std::to_string(b))->AddComponent<Host>();
        for (int r = 0; r < 10; ++r) {
            host->StartRoutine(EveryFrame());
            host->StartRoutine(EveryGameHalfSecond());
            host->StartRoutine(EveryRealQuarterSecond());
        }
        host->InvokeRepeating([] {}, 0.1f, 0.2f);
    }
    for (int b = 0; b < 8; ++b) engine::GameObject::Create("spinner " + std::to_string(b))->AddComponent<Spinner>();
    // The hook must see the engine's own allocations: starting a routine makes its frame and record.
    AllocationCounter::CountAllThreads(true);
    engine::GameObject::Find("host 0")->GetComponent<Host>()->StartRoutine(EveryFrame());
    AllocationCounter::CountAllThreads(false);
    if (AllocationCounter::AllThreads() == 0) state.SkipWithError("the allocation hook counts nothing");
    bench.app->StepFrames(600);  // warm-up: every wait kind has ended and been set again many times

    std::uint64_t frames = 0;
    AllocationCounter::CountAllThreads(true);
    for (auto _ : state) {
        bench.app->Frame();
        ++frames;
    }
    AllocationCounter::CountAllThreads(false);
    state.counters["allocs_per_frame"] =
        static_cast<double>(AllocationCounter::AllThreads()) / static_cast<double>(frames);
    state.counters["allocs_total"] = static_cast<double>(AllocationCounter::AllThreads());
}
BENCHMARK(BM_SteadyStateFrameAllocations);

}  // namespace

BENCHMARK_MAIN();
