#include <cstdint>
#include <new>

#include "engine/core/routine.hpp"
#include "engine/core/routine_frames_internal.hpp"

namespace engine::detail {
namespace {
// Before every frame: where it came from.
struct alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) FrameHeader {
    RoutineFramePool* pool;
    std::size_t sizeClass;
};
}  // namespace

void* RoutineFramePool::Allocate(std::size_t size) {
    const std::size_t total = size + sizeof(FrameHeader);
    const std::size_t sizeClass = (total + kGranule - 1) / kGranule - 1;
    RoutineFramePool* pool = sizeClass < kClasses ? CurrentRoutineFramePool() : nullptr;
    void* block = pool ? pool->Take(sizeClass) : ::operator new(total);
    auto* header = new (block) FrameHeader{pool, sizeClass};
    return header + 1;
}

void RoutineFramePool::Free(void* frame) noexcept {
    if (!frame) return;
    auto* header = static_cast<FrameHeader*>(frame) - 1;
    if (header->pool)
        header->pool->Put(header, header->sizeClass);
    else
        ::operator delete(header);
}

void* RoutineFramePool::Take(std::size_t sizeClass) {
    const std::lock_guard lock(mutex_);
    auto& free = free_[sizeClass];
    if (free.empty()) {
        const std::size_t blockSize = (sizeClass + 1) * kGranule;
        auto* slab = static_cast<unsigned char*>(::operator new(blockSize* kSlabBlocks));
        slabs_.push_back(slab);
        // Room for every block there will ever be: putting one back never allocates.
        free.reserve(free.size() + kSlabBlocks * (slabs_.size() + 1));
        for (std::size_t i = kSlabBlocks; i-- > 0;) free.push_back(slab + i * blockSize);  // lowest first out
    }
    void* block = free.back();
    free.pop_back();
    ++outstanding_;
    return block;
}

void RoutineFramePool::Put(void* block, std::size_t sizeClass) noexcept {
    bool last = false;
    {
        const std::lock_guard lock(mutex_);
        free_[sizeClass].push_back(block);
        last = --outstanding_ == 0 && released_;
    }
    if (last) delete this;
}

void RoutineFramePool::Release() {
    bool unused = false;
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        unused = outstanding_ == 0;
    }
    if (unused) delete this;
}

RoutineFramePool::~RoutineFramePool() {
    for (void* slab : slabs_) ::operator delete (slab, std::align_val_t{kGranule});
}

}  // namespace engine::detail

namespace engine {

void* Routine::promise_type::operator new(std::size_t size) { return detail::RoutineFramePool::Allocate(size); }
void Routine::promise_type::operator delete(void* frame) noexcept { detail::RoutineFramePool::Free(frame); }

}  // namespace engine
