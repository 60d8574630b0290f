// The request journal, written on a thread of its own so that no request waits for it: what
// arrives while one batch is being written goes in the next, in one transaction; what is
// still queued is written when the writer goes.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/storage.hpp"

namespace backend {

class JournalWriter {
public:
    explicit JournalWriter(Storage& storage);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // From any thread. Past a backlog of 10 000 entries (storage down), the oldest are dropped.
    void Add(JournalEntry entry);
    // Waits until everything added so far is written (or failed to be).
    void Flush();

private:
    void Loop();

    Storage& storage_;
    std::mutex lock_;
    std::condition_variable wake_, written_;
    std::vector<JournalEntry> pending_;
    std::uint64_t added_ = 0, done_ = 0;
    bool stopping_ = false;
    std::thread thread_;  // last: started once the rest is ready
};

}  // namespace backend
