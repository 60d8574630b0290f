// Class-wide state that belongs to the running application. Each kind of state is made on
// its first use and destroyed with its application, last made first, so a process can run
// many applications one after another and each starts fresh.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class ApplicationState {
public:
    ApplicationState() = default;
    ~ApplicationState() { Clear(); }
    ApplicationState(const ApplicationState&) = delete;
    ApplicationState& operator=(const ApplicationState&) = delete;

    // The state of kind `T`, default-constructed on first use. Safe from any thread; the
    // kinds that other threads touch are best made on the main thread first.
    template <class T>
    T& Get() {
        const std::size_t slot = SlotOf<T>();
        if (void* existing = slots_[slot].load(std::memory_order_acquire)) return *static_cast<T*>(existing);
        return *static_cast<T*>(Create(
            slot, [] { return static_cast<void*>(new T()); }, [](void* state) { delete static_cast<T*>(state); }));
    }

    // Destroys every state, last made first (the application's shutdown).
    void Clear();

private:
    static constexpr std::size_t kMaxKinds = 256;
    using Factory = void* (*)();
    using Deleter = void (*)(void*);

    static std::size_t NextSlot();
    template <class T>
    static std::size_t SlotOf() {
        static const std::size_t slot = NextSlot();
        return slot;
    }
    void* Create(std::size_t slot, Factory make, Deleter destroy);

    struct Made {
        std::size_t slot;
        Deleter destroy;
    };
    std::array<std::atomic<void*>, kMaxKinds> slots_{};
    std::vector<Made> made_;
    std::recursive_mutex createMutex_;
};

namespace detail {
// Set by the application while it exists; read inline because every class-wide lookup of a
// frame goes through it.
extern ApplicationState* currentApplicationState;
[[noreturn]] void NoApplicationState();
}  // namespace detail

// The running application's state; there must be one (`Application` or `testing::TestApp`).
inline ApplicationState& CurrentApplicationState() {
    if (!detail::currentApplicationState) [[unlikely]]
        detail::NoApplicationState();
    return *detail::currentApplicationState;
}

template <class T>
T& AppState() {
    return CurrentApplicationState().Get<T>();
}

}  // namespace engine
