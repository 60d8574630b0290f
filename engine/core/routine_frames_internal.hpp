// For the engine only: where coroutine frames of routines live. Each world keeps a pool of
// frames by size, made in slabs and reused, so starting a routine seldom allocates and the
// frames of routines started together lie together in memory.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

namespace engine::detail {

class RoutineFramePool {
public:
    // A frame from the running world's pool, or from the heap with no world (or a big frame).
    static void* Allocate(std::size_t size);
    static void Free(void* frame) noexcept;

    RoutineFramePool() = default;
    RoutineFramePool(const RoutineFramePool&) = delete;
    RoutineFramePool& operator=(const RoutineFramePool&) = delete;
    // The world is going: the pool goes once its last frame is freed (a Routine may outlive it).
    void Release();

private:
    static constexpr std::size_t kGranule = 64;
    static constexpr std::size_t kClasses = 16;  // frames up to 1 KiB with their header
    static constexpr std::size_t kSlabBlocks = 64;
    ~RoutineFramePool();
    void* Take(std::size_t sizeClass);
    void Put(void* block, std::size_t sizeClass) noexcept;

    std::mutex mutex_;  // frames are made and dropped on the frame thread, but a Routine may be dropped elsewhere
    std::array<std::vector<void*>, kClasses> free_;
    std::vector<void*> slabs_;
    std::size_t outstanding_ = 0;
    bool released_ = false;
};

// The running world's pool, if there is a world.
RoutineFramePool* CurrentRoutineFramePool();

}  // namespace engine::detail
