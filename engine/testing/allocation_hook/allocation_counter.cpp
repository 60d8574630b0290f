/*
 * Replaces the program's operator new and delete so that an allocation is counted before the C
 * allocator supplies it. The plain and nothrow forms go through Allocate, the aligned ones through
 * AllocateAligned, and both begin with Count. Count adds to a per-thread counter and, while the
 * flag is on, also to a shared atomic total; AllocationCounter reads both.
 */
#include "engine/testing/allocation_hook/allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local std::uint64_t threadAllocations = 0;
std::atomic<bool> countingAllThreads{false};
std::atomic<std::uint64_t> allThreadAllocations{0};

void Count() {
    ++threadAllocations;
    if (countingAllThreads.load(std::memory_order_relaxed))
        allThreadAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
    Count();
    // malloc may answer a zero-byte request with null, which would be taken for failure here, so
    // zero asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    Count();
    const auto a = static_cast<std::size_t>(alignment);
    // aligned_alloc expects a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 become (100 + 63) / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

namespace engine::testing {

std::uint64_t AllocationCounter::ThisThread() { return threadAllocations; }
std::uint64_t AllocationCounter::AllThreads() { return allThreadAllocations.load(); }

void AllocationCounter::CountAllThreads(bool on) {
    // Zeroed before the flag goes up, so that what is counted from then on is not wiped out.
    if (on) allThreadAllocations = 0;
    countingAllThreads = on;
}

}  // namespace engine::testing

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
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
