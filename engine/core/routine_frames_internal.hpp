// For the engine only: where coroutine frames of routines live. Each world keeps a pool of
// frames by size, carved from aligned slabs and reused, so starting a routine seldom
// allocates, the frames of routines started together lie together in memory, and a frame
// carries no header: a small routine's frame is one cache line.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::detail {

class RoutineFramePool {
public:
    // A frame from the running world's pool (with no world, from a pool shared by all
    // threads), or from the heap when it is big.
    static void* Allocate(std::size_t size);
    static void Free(void* frame, std::size_t size) noexcept;

    RoutineFramePool();
    RoutineFramePool(const RoutineFramePool&) = delete;
    RoutineFramePool& operator=(const RoutineFramePool&) = delete;
    // The world is going: the pool goes once its last frame is freed (a Routine may outlive it).
    void Release();

private:
    static constexpr std::size_t kGranule = 64;
    static constexpr std::size_t kClasses = 16;  // frames up to 1 KiB
    static constexpr std::size_t kSlabBytes = 64 * 1024;
    struct Slab;
    struct FreeBlock {
        FreeBlock* next;
    };
    explicit RoutineFramePool(bool shared);
    ~RoutineFramePool();
    static RoutineFramePool& Shared();
    void* Take(std::size_t sizeClass);
    void Put(void* block, std::size_t sizeClass) noexcept;
    void* TakeLocked(std::size_t sizeClass);
    // Under the lock: a new slab's blocks onto `list`.
    void Carve(std::size_t sizeClass, FreeBlock*& list);

    // The world's thread takes and gives back frames without a lock; a frame dropped on any
    // other thread (or once the world is gone) goes to the locked list, which the world's
    // thread takes over when its own runs dry.
    const std::thread::id owner_;
    std::array<FreeBlock*, kClasses> free_{};
    std::size_t outstanding_ = 0;  // changed by the owner alone until released
    std::mutex mutex_;
    std::array<FreeBlock*, kClasses> remoteFree_{};
    std::ptrdiff_t remoteBalance_ = 0;  // frames taken less frames given back through the lock
    bool released_ = false;
    std::vector<Slab*> slabs_;
};

// The running world's pool, if there is a world.
RoutineFramePool* CurrentRoutineFramePool();

}  // namespace engine::detail
