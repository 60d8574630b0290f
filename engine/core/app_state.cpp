#include "engine/core/app_state.hpp"

#include "engine/core/assert.hpp"

namespace engine {

std::size_t ApplicationState::NextSlot() {
    static std::atomic<std::size_t> next{0};
    const std::size_t slot = next.fetch_add(1);
    ENGINE_ASSERT(slot < kMaxKinds, "more kinds of application state than ApplicationState::kMaxKinds");
    return slot;
}

void* ApplicationState::Create(std::size_t slot, Factory make, Deleter destroy) {
    // Recursive: a state's constructor may ask for another state.
    std::lock_guard lock(createMutex_);
    if (void* existing = slots_[slot].load(std::memory_order_acquire)) return existing;
    void* state = make();
    made_.push_back({slot, destroy});
    slots_[slot].store(state, std::memory_order_release);
    return state;
}

void ApplicationState::Clear() {
    std::lock_guard lock(createMutex_);
    // A destructor may still read another state, so each slot empties only once its
    // state is gone.
    while (!made_.empty()) {
        const Made last = made_.back();
        made_.pop_back();
        last.destroy(slots_[last.slot].load(std::memory_order_acquire));
        slots_[last.slot].store(nullptr, std::memory_order_release);
    }
}

}  // namespace engine
