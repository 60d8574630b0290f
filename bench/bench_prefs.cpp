// Frame-thread cost of a preference write: through PreferenceStore (the write lands in the
// in-memory table and the frame's batch; EndFrame hands the batch to the writer thread),
// next to what a direct write would cost: a single-row SQLite upsert, autocommit, in WAL mode
// with synchronous=NORMAL, with the commit (and every 1000 pages an automatic checkpoint) on
// the calling thread.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/log.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/testing/temp_directory.hpp"

namespace {

// A store holding a game-sized table (a few dozen keys), like the game's.
void Populate(engine::PreferenceStore& store) {
    for (int i = 0; i < 40; ++i) store.SetInt("Key" + std::to_string(i), i);
    store.SetString("YouTubeLink", "https://www.youtube.com/channel/example");
    store.Save();
}

// SetInt alone: what a write costs the frame thread between two EndFrame calls.
void BM_PreferenceStore_SetInt(benchmark::State& state) {
    engine::testing::TempDirectory dir{"hexa-bench-prefs"};
    engine::PreferenceStore store(dir / "prefs.db");
    Populate(store);
    std::int32_t value = 0;
    for (auto _ : state) store.SetInt("TotalCoins", ++value);
}
BENCHMARK(BM_PreferenceStore_SetInt);

// SetInt + EndFrame: every iteration is a frame with one write, so one batch for the writer
// thread. The writer commits each batch (tens of microseconds), far slower than the loop
// produces them, so every 1024 frames the loop waits (untimed) for the writer to catch up:
// the backlog stays bounded and the timed frames still run next to a busy writer.
void BM_PreferenceStore_SetIntEndFrame(benchmark::State& state) {
    engine::testing::TempDirectory dir{"hexa-bench-prefs"};
    engine::PreferenceStore store(dir / "prefs.db");
    Populate(store);
    std::int32_t value = 0;
    for (auto _ : state) {
        store.SetInt("TotalCoins", ++value);
        store.EndFrame();
        if ((value & 1023) == 0) {
            state.PauseTiming();
            store.Save();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PreferenceStore_SetIntEndFrame)->Iterations(100000);

// EndFrame with nothing written: the cost paid by every frame.
void BM_PreferenceStore_EndFrameNothingWritten(benchmark::State& state) {
    engine::testing::TempDirectory dir{"hexa-bench-prefs"};
    engine::PreferenceStore store(dir / "prefs.db");
    Populate(store);
    for (auto _ : state) store.EndFrame();
}
BENCHMARK(BM_PreferenceStore_EndFrameNothingWritten);

// A read, for scale.
void BM_PreferenceStore_GetInt(benchmark::State& state) {
    engine::testing::TempDirectory dir{"hexa-bench-prefs"};
    engine::PreferenceStore store(dir / "prefs.db");
    Populate(store);
    store.SetInt("TotalCoins", 1000);
    for (auto _ : state) benchmark::DoNotOptimize(store.GetInt("TotalCoins"));
}
BENCHMARK(BM_PreferenceStore_GetInt);

void Check(int rc, sqlite3* db, benchmark::State& state) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) state.SkipWithError(sqlite3_errmsg(db));
}

// The direct write: one prepared upsert per iteration, autocommit (one transaction each).
void BM_Sqlite_UpsertWalNormal(benchmark::State& state) {
    engine::testing::TempDirectory dir{"hexa-bench-prefs"};
    sqlite3* db = nullptr;
    Check(sqlite3_open((dir / "direct.db").c_str(), &db), db, state);
    Check(sqlite3_exec(db,
                       "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                       "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)",
                       nullptr, nullptr, nullptr),
          db, state);
    sqlite3_stmt* upsert = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO preferences (key, type, value) VALUES (?1, ?2, ?3)"
                             " ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value",
                             -1, &upsert, nullptr),
          db, state);
    for (int i = 0; i < 40; ++i) {
        const std::string key = "Key" + std::to_string(i);
        sqlite3_bind_text(upsert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, "int", 3, SQLITE_STATIC);
        sqlite3_bind_int(upsert, 3, i);
        Check(sqlite3_step(upsert), db, state);
        sqlite3_reset(upsert);
    }
    int value = 0;
    for (auto _ : state) {
        sqlite3_bind_text(upsert, 1, "TotalCoins", 10, SQLITE_STATIC);
        sqlite3_bind_text(upsert, 2, "int", 3, SQLITE_STATIC);
        sqlite3_bind_int(upsert, 3, ++value);
        if (sqlite3_step(upsert) != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        sqlite3_reset(upsert);
    }
    sqlite3_finalize(upsert);
    sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_UpsertWalNormal);

}  // namespace

BENCHMARK_MAIN();
