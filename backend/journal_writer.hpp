// The request journal, written on a thread of its own so that no request waits for it: what
// arrives within a short interval (or while one batch is being written) goes in one batch, in
// one transaction, so a busy service commits a few times a second rather than per request;
// what is still queued is written when the writer goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "backend/storage.hpp"

namespace backend {

class JournalWriter {
public:
    // `interval`: how long the first entry of a batch waits for others to join it.
    explicit JournalWriter(Storage& storage, std::chrono::milliseconds interval = std::chrono::milliseconds(20));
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
    const std::chrono::milliseconds interval_;
    std::deque<JournalEntry> pending_;
    std::uint64_t added_ = 0, done_ = 0;
    bool stopping_ = false;
    bool flushing_ = false;
    std::thread thread_;  // last: started once the rest is ready
};

}  // namespace backend
