// The time-based clean-up: sessions, events, batches and journal entries older than the
// retention go, on a thread of its own, at start and then periodically.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "backend/storage.hpp"

namespace backend {

class PeriodicCleanUp {
public:
    PeriodicCleanUp(Storage& storage, std::chrono::hours retention, std::chrono::minutes every);
    ~PeriodicCleanUp();
    PeriodicCleanUp(const PeriodicCleanUp&) = delete;
    PeriodicCleanUp& operator=(const PeriodicCleanUp&) = delete;

private:
    void Loop();

    Storage& storage_;
    const std::chrono::hours retention_;
    const std::chrono::minutes every_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// One pass: removes what is older than `retention` and logs what went, if anything.
Removed CleanUpOnce(Storage& storage, std::chrono::hours retention);

}  // namespace backend
