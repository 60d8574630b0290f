// Stores the providers' batches as many requests bring them at once: the batches that arrive
// while a transaction commits wait and go into the next one together (as the storage's
// grouping allows), so a busy service commits a few large transactions instead of one per
// request; each batch's outcome is told only once its transaction has committed. No thread of
// its own: a submitter finding no writer at work becomes one until nothing waits.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "backend/storage.hpp"

namespace backend {

class BatchCommitter {
public:
    // The batch's outcome, or what the storage said when it could not store it.
    using Result = std::variant<BatchOutcome, std::string>;
    using Done = std::function<void(const Result&)>;

    explicit BatchCommitter(Storage& storage);
    BatchCommitter(const BatchCommitter&) = delete;
    BatchCommitter& operator=(const BatchCommitter&) = delete;

    // From any thread. `done` runs once, on this thread before Submit returns or on another
    // submitter's.
    void Submit(ChargedBatch batch, Done done);

private:
    struct Waiting {
        ChargedBatch batch;
        Done done;
    };
    // Commits what waits, one group after another, until nothing does.
    void Write();
    void Commit(std::vector<Waiting>& group);
    static void Tell(const Done& done, const Result& result) noexcept;

    Storage& storage_;
    const BatchGrouping grouping_;
    std::mutex lock_;
    std::deque<Waiting> waiting_;
    std::size_t writers_ = 0;
};

}  // namespace backend
