#include "platform/android/callback_thread.hpp"

#include "engine/core/guard.hpp"

namespace platform::android {

// The worker is the last member declared, so the lock, queue and flags exist before Run uses them.
CallbackThread::CallbackThread() : worker_([this] { Run(); }) {}

void CallbackThread::Post(std::function<void()> job) {
    {
        std::lock_guard lock(lock_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    // Worker and idle waiters share this variable, so waking just one could wake the wrong one.
    changed_.notify_all();
}

void CallbackThread::WaitUntilIdle() {
    std::unique_lock lock(lock_);
    // An empty queue is not enough, as the last job may still be running. A job must not wait
    // here, since busy_ stays set until it returns.
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

bool CallbackThread::WaitUntilIdleFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, limit, [this] { return jobs_.empty() && !busy_; });
}

void CallbackThread::Stop() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void CallbackThread::Run() {
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
        // Waking with an empty queue means stopping, so queued jobs are run before the thread
        // ends.
        if (jobs_.empty()) return;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // Released during the job so that it can post further jobs without deadlock.
        lock.unlock();
        engine::Guarded(job);
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace platform::android
