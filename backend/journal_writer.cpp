#include "backend/journal_writer.hpp"

#include <iostream>
#include <iterator>
#include <vector>

#include "backend/utc_time.hpp"

namespace backend {
namespace {
constexpr std::size_t kBacklog = 10000;
// A batch this large is written without waiting out the interval.
constexpr std::size_t kFullBatch = 1000;
}  // namespace

JournalWriter::JournalWriter(Storage& storage, std::chrono::milliseconds interval)
    : storage_(storage), interval_(interval), thread_([this] { Loop(); }) {}

JournalWriter::~JournalWriter() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void JournalWriter::Add(JournalEntry entry) {
    bool wake;
    {
        std::lock_guard lock(lock_);
        if (pending_.size() >= kBacklog) {
            pending_.pop_front();
            ++done_;
        }
        pending_.push_back(std::move(entry));
        ++added_;
        // The writer waits for a first entry, or out the interval for a full batch.
        wake = pending_.size() == 1 || pending_.size() == kFullBatch;
    }
    if (wake) wake_.notify_one();
}

void JournalWriter::Flush() {
    std::unique_lock lock(lock_);
    const auto target = added_;
    flushing_ = true;
    wake_.notify_one();
    written_.wait(lock, [&] { return done_ >= target; });
    flushing_ = false;
}

void JournalWriter::Loop() {
    std::unique_lock lock(lock_);
    for (;;) {
        // What arrives while a batch is being written makes the next batch.
        wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return;
        wake_.wait_for(lock, interval_,
                       [&] { return stopping_ || flushing_ || pending_.size() >= kFullBatch; });
        std::vector<JournalEntry> batch(std::make_move_iterator(pending_.begin()),
                                        std::make_move_iterator(pending_.end()));
        pending_.clear();
        lock.unlock();
        try {
            storage_.AppendJournal(batch);
        } catch (const std::exception& error) {
            const std::string line =
                NowUtc() + " journal: " + std::to_string(batch.size()) + " entries not written: " + error.what() + "\n";
            std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
        }
        lock.lock();
        done_ += batch.size();
        written_.notify_all();
    }
}

}  // namespace backend
