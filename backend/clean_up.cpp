#include "backend/clean_up.hpp"

#include <iostream>

#include "backend/utc_time.hpp"

namespace backend {

Removed CleanUpOnce(Storage& storage, std::chrono::hours retention) {
    const auto now = std::chrono::system_clock::now();
    const auto removed = storage.RemoveOlderThan(now - retention, now);
    if (removed.sessions || removed.events || removed.batches || removed.requests) {
        const std::string line = NowUtc() + " clean-up: removed " + std::to_string(removed.sessions) + " sessions, " +
                                 std::to_string(removed.events) + " event documents, " +
                                 std::to_string(removed.batches) + " analytics batches and " +
                                 std::to_string(removed.requests) + " journal entries older than " +
                                 std::to_string(retention.count() / 24) + " days\n";
        std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    return removed;
}

PeriodicCleanUp::PeriodicCleanUp(Storage& storage, std::chrono::hours retention, std::chrono::minutes every)
    : storage_(storage), retention_(retention), every_(every), thread_([this] { Loop(); }) {}

PeriodicCleanUp::~PeriodicCleanUp() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void PeriodicCleanUp::Loop() {
    std::unique_lock lock(lock_);
    while (!stopping_) {
        lock.unlock();
        try {
            CleanUpOnce(storage_, retention_);
        } catch (const std::exception& error) {
            const std::string line = NowUtc() + " clean-up failed: " + error.what() + "\n";
            std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
        }
        lock.lock();
        wake_.wait_for(lock, every_, [&] { return stopping_; });
    }
}

}  // namespace backend
