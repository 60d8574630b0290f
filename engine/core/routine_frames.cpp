/*
 * Serves the memory of routine coroutine frames. A routine's operator new and delete lead to
 * Allocate() and Free(): big frames go to the heap, the others to the current world's pool or the
 * shared one. The owner thread works on free_ and outstanding_ without a lock, while the other
 * paths use remoteFree_ and remoteBalance_ under mutex_. A pool that has been released deletes
 * itself when the two counters sum to zero.
 */
#include <cstdint>
#include <new>
#include <utility>

#include "engine/core/routine.hpp"
#include "engine/core/routine_frames_internal.hpp"

namespace engine::detail {

// g++ lays a coroutine frame out as two function pointers, the promise, then the resume point:
// with a promise this size, a routine with no locals of its own fills one 64-byte block.
static_assert(sizeof(Routine::promise_type) <= 32);

// At the start of every slab, in a block of its own: the pool its frames go back to.
struct alignas(64) RoutineFramePool::Slab {
    RoutineFramePool* pool;
};

RoutineFramePool::RoutineFramePool() : RoutineFramePool(false) {}

// The shared pool's owner is a default thread id, which equals no running thread, so its frames
// take the locked path both ways.
RoutineFramePool::RoutineFramePool(bool shared)
    : owner_(shared ? std::thread::id{} : std::this_thread::get_id()) {}

RoutineFramePool& RoutineFramePool::Shared() {
    static auto* pool = new RoutineFramePool(true);  // frames may be dropped during static destruction
    return *pool;
}

void* RoutineFramePool::Allocate(std::size_t size) {
    // Rounds up to 64-byte classes: 64 bytes gives class 0, 65 gives class 1, 1024 gives class 15,
    // and 1025 gives class 16, which goes to the heap. Free() must compute the same class from the
    // same size.
    const std::size_t sizeClass = (size + kGranule - 1) / kGranule - 1;
    if (sizeClass >= kClasses) return ::operator new(size);
    RoutineFramePool* pool = CurrentRoutineFramePool();
    return (pool ? *pool : Shared()).Take(sizeClass);
}

void RoutineFramePool::Free(void* frame, std::size_t size) noexcept {
    const std::size_t sizeClass = (size + kGranule - 1) / kGranule - 1;
    if (sizeClass >= kClasses) {
        ::operator delete(frame);
        return;
    }
    // Slabs are aligned to their own size, so clearing the low 16 bits of a frame's address gives
    // its slab, and with it the owning pool, whichever thread frees it.
    const auto slab = reinterpret_cast<std::uintptr_t>(frame) & ~(kSlabBytes - 1);
    reinterpret_cast<Slab*>(slab)->pool->Put(frame, sizeClass);
}

void* RoutineFramePool::Take(std::size_t sizeClass) {
    if (std::this_thread::get_id() != owner_) return TakeLocked(sizeClass);
    FreeBlock*& free = free_[sizeClass];
    if (!free) {
        const std::lock_guard lock(mutex_);
        // Takes over the whole remote list in one exchange, so the lock is needed again only when
        // these blocks have run out. A new slab is carved only if that list was empty too.
        free = std::exchange(remoteFree_[sizeClass], nullptr);
        if (!free) Carve(sizeClass, free);
    }
    FreeBlock* block = free;
    free = block->next;
    ++outstanding_;
    return block;
}

void* RoutineFramePool::TakeLocked(std::size_t sizeClass) {
    const std::lock_guard lock(mutex_);
    FreeBlock*& free = remoteFree_[sizeClass];
    if (!free) Carve(sizeClass, free);
    FreeBlock* block = free;
    free = block->next;
    ++remoteBalance_;
    return block;
}

void RoutineFramePool::Carve(std::size_t sizeClass, FreeBlock*& list) {
    auto* slab = static_cast<Slab*>(::operator new(kSlabBytes, std::align_val_t{kSlabBytes}));
    slab->pool = this;
    slabs_.push_back(slab);
    const std::size_t blockSize = (sizeClass + 1) * kGranule;
    auto* first = reinterpret_cast<unsigned char*>(slab) + sizeof(Slab);
    // The slab header costs one granule: class 0 gets 65472 / 64 = 1023 blocks, class 15 gets 63.
    const std::size_t blocks = (kSlabBytes - sizeof(Slab)) / blockSize;
    for (std::size_t i = blocks; i-- > 0;)  // lowest first out
        list = new (first + i * blockSize) FreeBlock{list};
}

void RoutineFramePool::Put(void* frame, std::size_t sizeClass) noexcept {
    if (std::this_thread::get_id() == owner_ && !released_) {
        free_[sizeClass] = new (frame) FreeBlock{free_[sizeClass]};
        --outstanding_;
        return;
    }
    bool last = false;
    {
        const std::lock_guard lock(mutex_);
        remoteFree_[sizeClass] = new (frame) FreeBlock{remoteFree_[sizeClass]};
        // May go negative: a frame taken by the owner and dropped on another thread leaves
        // outstanding_ at 1 and this at -1, which sum to zero.
        --remoteBalance_;
        // The owner changes outstanding_ without the lock until release, so it is read only after
        // released_ is seen set.
        last = released_ && static_cast<std::ptrdiff_t>(outstanding_) + remoteBalance_ == 0;
    }
    // Outside the lock's scope, because the mutex is a member and must be unlocked before it is
    // destroyed.
    if (last) delete this;
}

void RoutineFramePool::Release() {
    bool unused = false;
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        unused = static_cast<std::ptrdiff_t>(outstanding_) + remoteBalance_ == 0;
    }
    if (unused) delete this;
}

RoutineFramePool::~RoutineFramePool() {
    for (Slab* slab : slabs_) ::operator delete (slab, std::align_val_t{kSlabBytes});
}

}  // namespace engine::detail

namespace engine {

void* Routine::promise_type::operator new(std::size_t size) { return detail::RoutineFramePool::Allocate(size); }
void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    detail::RoutineFramePool::Free(frame, size);
}

}  // namespace engine
