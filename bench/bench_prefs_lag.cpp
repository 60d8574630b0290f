// How far the preference writer falls behind the frames on the simulated clock, where frames
// run as fast as the machine allows: the game plays itself (menus, then real fights) while a
// component writes 20 keys every frame. After each frame, the frames whose writes are not
// committed yet are what a kill at that moment would lose. KeepUp (the simulated clock's
// pacing) beside Coalesce (the real clock's, which never waits) in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/core/application.hpp"
#include "engine/core/behaviour.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/preference_store.hpp"
#include "game/autoplay.hpp"
#include "game/game_setup.hpp"

namespace {

constexpr int kKeysPerFrame = 20;

// Writes like a game that saves a running timer and a few counters every frame.
class EveryFrameWriter : public engine::Behaviour {
    ENGINE_COMPONENT("EveryFrameWriter")
protected:
    void LateUpdate() override {
        for (int k = 0; k < kKeysPerFrame; ++k) engine::PlayerPrefs::SetInt(keys_[k], frame_ + k);
        ++frame_;
    }

private:
    std::string keys_[kKeysPerFrame] = {"k0",  "k1",  "k2",  "k3",  "k4",  "k5",  "k6",  "k7",  "k8",  "k9",
                                        "k10", "k11", "k12", "k13", "k14", "k15", "k16", "k17", "k18", "k19"};
    int frame_ = 0;
};

std::filesystem::path FreshDirectory(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / name;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
    return dir;
}

void RunFights(benchmark::State& state, engine::WriterPacing pacing) {
    engine::Debug::SetEcho(false);
    const auto dir = FreshDirectory("hexa-bench-prefs-lag");
    engine::ApplicationOptions options;
    options.dataDirectory = dir / "app";
    options.seed = 7;
    engine::Application app(options);
    RegisterGameContent();
    EnableAutoplay(25);
    app.world().LoadSceneNow(FirstSceneName());
    auto* writer = engine::GameObject::Create("Writer");
    engine::GameObject::DontDestroyOnLoad(writer);
    writer->AddComponent<EveryFrameWriter>();

    // The store under test replaces the application's for every write the game makes.
    auto store = std::make_unique<engine::PreferenceStore>(dir / "measured.sqlite3", pacing);
    std::atomic<std::uint64_t> committed{0};
    store->SetCommitObserver([&](std::uint64_t batch) { committed = batch; });
    engine::PlayerPrefs::Attach(store.get());
    std::uint64_t frames = 0;
    app.AddFrameService(engine::FramePhase::EndOfFrame, [&] { store->EndFrame(); });

    std::uint64_t worstLost = 0, totalLost = 0;
    std::size_t mostQueued = 0;
    for (auto _ : state) {
        app.Frame();
        ++frames;  // every frame writes, so frame n is batch n
        const std::uint64_t lost = frames - committed.load();
        worstLost = std::max(worstLost, lost);
        totalLost += lost;
        mostQueued = std::max(mostQueued, store->QueuedOperations());
    }
    state.counters["frames_lost_worst"] = static_cast<double>(worstLost);
    state.counters["frames_lost_mean"] = static_cast<double>(totalLost) / static_cast<double>(frames);
    state.counters["queued_ops_peak"] = static_cast<double>(mostQueued);
    state.counters["keys_written_per_frame"] = kKeysPerFrame;
    (void)store->Save();
    engine::PlayerPrefs::Attach(nullptr);
    store.reset();
    app.RunQuitPath();
    engine::Debug::SetEcho(true);
}

void BM_WriterLag_KeepUp(benchmark::State& state) { RunFights(state, engine::WriterPacing::KeepUp); }
void BM_WriterLag_Coalesce(benchmark::State& state) { RunFights(state, engine::WriterPacing::Coalesce); }

}  // namespace

BENCHMARK(BM_WriterLag_KeepUp)->Iterations(60000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriterLag_Coalesce)->Iterations(60000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
