// Allocation checks of the frame-thread calls (the writer thread's own work is not
// counted). A program of its own because the counter replaces the global operator new.
#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/testing/allocation_hook/allocation_counter.hpp"
#include "tests/engine/prefs/prefs_test_support.hpp"

namespace {

TEST(PreferenceStoreAllocationTest, TheCounterSeesAllocations) {
    const auto before = engine::testing::AllocationCounter::ThisThread();
    // Through a volatile pointer, so the compiler cannot drop the pair.
    static int* volatile escaped = nullptr;
    escaped = new int(1);
    delete escaped;
    EXPECT_EQ(engine::testing::AllocationCounter::ThisThread(), before + 1);
}

void ExpectQuietFramesDoNotAllocate(engine::PreferenceStore& store) {
    // Warm up: batches through the writer, a save, so every lazily-sized buffer has its size.
    for (int frame = 0; frame < 50; ++frame) {
        store.SetInt("k" + std::to_string(frame % 5), frame);
        store.SetString("s", "value");
        store.EndFrame();
    }
    store.Save();
    const auto before = engine::testing::AllocationCounter::ThisThread();
    for (int frame = 0; frame < 10000; ++frame) store.EndFrame();
    EXPECT_EQ(engine::testing::AllocationCounter::ThisThread(), before) << "EndFrame with nothing written allocated";
}

TEST(PreferenceStoreAllocationTest, EndFrameWithNothingWrittenDoesNotAllocate) {
    prefs_test::TempDir dir;
    engine::PreferenceStore store(dir / "prefs.db");
    ExpectQuietFramesDoNotAllocate(store);
}

TEST(PreferenceStoreAllocationTest, EndFrameOfAMemoryOnlyStoreDoesNotAllocate) {
    prefs_test::TempDir dir;
    std::filesystem::create_directories(dir / "prefs.db");  // unopenable: memory only
    engine::Debug::SetEcho(false);
    engine::PreferenceStore store(dir / "prefs.db");
    engine::Debug::SetEcho(true);
    ExpectQuietFramesDoNotAllocate(store);
}

TEST(PreferenceStoreAllocationTest, ReadsAndRepeatedWritesWithinAFrameDoNotAllocate) {
    prefs_test::TempDir dir;
    engine::PreferenceStore store(dir / "prefs.db");
    store.SetInt("TotalCoins", 1);
    store.SetFloat("SetMusicVolume", 1.0f);
    store.SetString("YouTubeLink", "https://example.com/a-long-enough-address-to-live-on-the-heap");
    store.EndFrame();
    store.SetInt("TotalCoins", 2);  // now pending in this frame too
    store.SetFloat("SetMusicVolume", 0.5f);
    store.SetString("YouTubeLink", "https://example.com/a-long-enough-address-to-live-on-the-heap-2");
    const auto before = engine::testing::AllocationCounter::ThisThread();
    for (int i = 0; i < 1000; ++i) {
        store.SetInt("TotalCoins", i);
        store.SetFloat("SetMusicVolume", static_cast<float>(i));
        store.SetString("YouTubeLink", "https://example.com/another-address-of-a-similar-length-ok");
        EXPECT_EQ(store.GetInt("TotalCoins"), i);
        EXPECT_TRUE(store.HasKey("SetMusicVolume"));
    }
    EXPECT_EQ(engine::testing::AllocationCounter::ThisThread(), before);
}

}  // namespace
