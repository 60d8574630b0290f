#include "backend/journal_writer.hpp"

#include <iostream>

#include "backend/utc_time.hpp"

namespace backend {
namespace {
constexpr std::size_t kBacklog = 10000;
}

JournalWriter::JournalWriter(Storage& storage) : storage_(storage), thread_([this] { Loop(); }) {}

JournalWriter::~JournalWriter() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void JournalWriter::Add(JournalEntry entry) {
    {
        std::lock_guard lock(lock_);
        if (pending_.size() >= kBacklog) {
            pending_.erase(pending_.begin());
            ++done_;
        }
        pending_.push_back(std::move(entry));
        ++added_;
    }
    wake_.notify_one();
}

void JournalWriter::Flush() {
    std::unique_lock lock(lock_);
    const auto target = added_;
    written_.wait(lock, [&] { return done_ >= target; });
}

void JournalWriter::Loop() {
    std::unique_lock lock(lock_);
    for (;;) {
        // What arrives while a batch is being written makes the next batch.
        wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return;
        auto batch = std::move(pending_);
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
