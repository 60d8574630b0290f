// Helpers shared by the preference store tests and the crash test's child process.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/prefs/preference_store.hpp"
#include "engine/testing/temp_directory.hpp"

namespace prefs_test {

using TempDir = engine::testing::TempDirectory;

// ---- The crash test's batches ------------------------------------------------------------
// Batch `b` of run `run` leaves the store holding exactly CrashBatchEntries(run, b): every
// value is derived from (run, b), so a store holding a mix of two batches is detected.
// Batch 1 and every 11th batch after it start with DeleteAll (so each run starts from a known
// state, and DeleteAll is exercised under the kill); odd batches set "odd", even ones delete
// it; "c<j>" keys accumulate since the last DeleteAll; "s" is a few kilobytes so one batch
// spans several database pages.

constexpr int kCrashIntKeys = 16;
constexpr int kCrashClearPeriod = 11;

inline std::string CrashIntKey(int k) { return "i" + std::to_string(100 + k).substr(1); }

inline float CrashFloat(std::int32_t batch) { return static_cast<float>(batch) / 7.0f; }

inline std::string CrashString(std::int32_t run, std::int32_t batch) {
    const std::string unit = "run " + std::to_string(run) + " batch " + std::to_string(batch) + "; ";
    std::string text;
    while (text.size() < 3000) text += unit;
    return text;
}

inline std::vector<std::pair<std::string, engine::PreferenceValue>> CrashBatchEntries(std::int32_t run,
                                                                                      std::int32_t batch) {
    std::vector<std::pair<std::string, engine::PreferenceValue>> entries;
    entries.emplace_back("batch", batch);
    entries.emplace_back("run", run);
    for (int k = 0; k < kCrashIntKeys; ++k) entries.emplace_back(CrashIntKey(k), batch * (k + 3) + run);
    entries.emplace_back("f", CrashFloat(batch));
    entries.emplace_back("s", CrashString(run, batch));
    if (batch % 2 == 1) entries.emplace_back("odd", batch);
    const std::int32_t sinceClear = (batch - 1) % kCrashClearPeriod;
    const std::int32_t clearBatch = batch - sinceClear;
    for (std::int32_t j = 0; j <= sinceClear; ++j) entries.emplace_back("c" + std::to_string(j), clearBatch + j);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

inline void WriteCrashBatch(engine::PreferenceStore& store, std::int32_t run, std::int32_t batch) {
    const std::int32_t sinceClear = (batch - 1) % kCrashClearPeriod;
    if (sinceClear == 0) store.DeleteAll();
    // Write in an order unlike the sorted one, and overwrite a key within the batch.
    store.SetString("s", "placeholder");
    store.SetInt("batch", -1);
    for (int k = kCrashIntKeys - 1; k >= 0; --k) store.SetInt(CrashIntKey(k), batch * (k + 3) + run);
    store.SetFloat("f", CrashFloat(batch));
    store.SetString("s", CrashString(run, batch));
    if (batch % 2 == 1)
        store.SetInt("odd", batch);
    else
        store.DeleteKey("odd");
    store.SetInt("c" + std::to_string(sinceClear), batch);
    store.SetInt("run", run);
    store.SetInt("batch", batch);
}

}  // namespace prefs_test
