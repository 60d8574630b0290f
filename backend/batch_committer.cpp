#include "backend/batch_committer.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

namespace backend {
namespace {

// A bound on one transaction's size whatever its batches hold, so that none keeps the
// database's writers waiting long.
constexpr std::size_t kEventsPerTransaction = 4096;

std::string Why(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown storage failure";
    }
}

}  // namespace

BatchCommitter::BatchCommitter(Storage& storage) : storage_(storage), grouping_(storage.Grouping()) {}

void BatchCommitter::Submit(ChargedBatch batch, Done done) {
    {
        std::lock_guard lock(lock_);
        waiting_.push_back({std::move(batch), std::move(done)});
        if (writers_ >= std::max<std::size_t>(grouping_.writers, 1)) return;
        ++writers_;
    }
    Write();
}

void BatchCommitter::Write() {
    for (;;) {
        std::vector<Waiting> group;
        {
            std::lock_guard lock(lock_);
            if (waiting_.empty()) {
                --writers_;
                return;
            }
            std::size_t events = 0;
            while (!waiting_.empty() && group.size() < std::max<std::size_t>(grouping_.perTransaction, 1) &&
                   (group.empty() || events + waiting_.front().batch.batch.events.size() <= kEventsPerTransaction)) {
                events += waiting_.front().batch.batch.events.size();
                group.push_back(std::move(waiting_.front()));
                waiting_.pop_front();
            }
        }
        Commit(group);
    }
}

void BatchCommitter::Commit(std::vector<Waiting>& group) {
    std::vector<ChargedBatch> batches;
    batches.reserve(group.size());
    for (auto& waiting : group) batches.push_back(std::move(waiting.batch));
    std::vector<BatchOutcome> outcomes;
    std::exception_ptr failure;
    try {
        outcomes = storage_.StoreBatches(batches, std::chrono::system_clock::now());
        if (outcomes.size() != group.size()) throw std::logic_error("the storage told fewer outcomes than batches");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        for (std::size_t i = 0; i < group.size(); ++i) Tell(group[i].done, outcomes[i]);
        return;
    }
    if (group.size() == 1) return Tell(group.front().done, Why(failure));
    // Nothing of the group was stored: each goes again on its own, so that a batch the storage
    // cannot take fails alone.
    for (std::size_t i = 0; i < group.size(); ++i) {
        Result result;
        try {
            result = storage_.StoreBatches({std::move(batches[i])}, std::chrono::system_clock::now()).at(0);
        } catch (...) {
            result = Why(std::current_exception());
        }
        Tell(group[i].done, result);
    }
}

// A writer that stopped on a caller's failure would leave every later batch waiting.
void BatchCommitter::Tell(const Done& done, const Result& result) noexcept {
    try {
        done(result);
    } catch (...) {
    }
}

}  // namespace backend
