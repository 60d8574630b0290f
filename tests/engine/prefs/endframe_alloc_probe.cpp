// Allocation checks of the frame-thread calls. A program of its own (not part of
// engine_tests) because it replaces the global operator new to count allocations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "engine/core/log.hpp"
#include "engine/prefs/preference_store.hpp"
#include "tests/engine/prefs/prefs_test_support.hpp"

namespace {
// Allocations made by the current thread (the writer thread's own work is not counted).
thread_local std::size_t t_allocations = 0;

void* Allocate(std::size_t size) {
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    ++t_allocations;
    const auto a = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

TEST(PreferenceStoreAllocationTest, TheCounterSeesAllocations) {
    const auto before = t_allocations;
    auto* p = new int(1);
    delete p;
    EXPECT_EQ(t_allocations, before + 1);
}

void ExpectQuietFramesDoNotAllocate(engine::PreferenceStore& store) {
    // Warm up: batches through the writer, a save, so every lazily-sized buffer has its size.
    for (int frame = 0; frame < 50; ++frame) {
        store.SetInt("k" + std::to_string(frame % 5), frame);
        store.SetString("s", "value");
        store.EndFrame();
    }
    store.Save();
    const auto before = t_allocations;
    for (int frame = 0; frame < 10000; ++frame) store.EndFrame();
    EXPECT_EQ(t_allocations, before) << "EndFrame with nothing written allocated";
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
    store.SetString("YouTubeLink", "https://example.com/a-long-enough-address-to-live-on-the-heap");
    const auto before = t_allocations;
    for (int i = 0; i < 1000; ++i) {
        store.SetInt("TotalCoins", i);
        store.SetFloat("SetMusicVolume", static_cast<float>(i));
        store.SetString("YouTubeLink", "https://example.com/another-address-of-a-similar-length-ok");
        EXPECT_EQ(store.GetInt("TotalCoins"), i);
        EXPECT_TRUE(store.HasKey("SetMusicVolume"));
    }
    EXPECT_EQ(t_allocations, before);
}

}  // namespace
