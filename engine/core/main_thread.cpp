#include "engine/core/main_thread.hpp"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/core/assert.hpp"
#include "engine/core/guard.hpp"
#include "engine/core/main_thread_internal.hpp"

namespace engine {
namespace {

// One per process, never destroyed: a thread may still post while the process exits. One
// application runs at a time, so one queue serves them all, open while one lives.
struct SharedQueue {
    std::mutex lock;
    std::deque<std::function<void()>> actions;
    bool open = false;
    // Read without the lock so that a frame with nothing posted takes no lock.
    std::atomic<bool> pending{false};
    std::atomic<std::thread::id> mainThread{};
};

SharedQueue& Shared() {
    static auto* const queue = new SharedQueue();
    return *queue;
}

}  // namespace

bool MainThread::Post(std::function<void()> action) {
    if (!action) return false;
    auto& shared = Shared();
    std::lock_guard guard(shared.lock);
    if (!shared.open) return false;
    shared.actions.push_back(std::move(action));
    shared.pending.store(true, std::memory_order_release);
    return true;
}

bool MainThread::IsCurrent() { return Shared().mainThread.load() == std::this_thread::get_id(); }

namespace detail {

MainThreadQueue::MainThreadQueue() {
    auto& shared = Shared();
    std::lock_guard guard(shared.lock);
    ENGINE_ASSERT(!shared.open, "one main-thread queue at a time: destroy the previous Application first");
    shared.open = true;
    shared.mainThread.store(std::this_thread::get_id());
}

MainThreadQueue::~MainThreadQueue() {
    auto& shared = Shared();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(shared.lock);
        shared.open = false;
        shared.pending.store(false, std::memory_order_relaxed);
        shared.mainThread.store(std::thread::id());
        dropped.swap(shared.actions);
    }
    // What the dropped actions hold is released here, on the main thread, outside the lock.
}

void MainThreadQueue::Drain() {
    auto& shared = Shared();
    if (!shared.pending.load(std::memory_order_acquire)) return;
    for (;;) {
        std::function<void()> action;
        {
            std::lock_guard guard(shared.lock);
            if (shared.actions.empty()) {
                shared.pending.store(false, std::memory_order_relaxed);
                return;
            }
            action = std::move(shared.actions.front());
            shared.actions.pop_front();
        }
        // Outside the lock, so an action may post more.
        if (!Guarded(action)) return;
    }
}

}  // namespace detail
}  // namespace engine
