#include "engine/core/async.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/app_state.hpp"
#include "engine/core/async_internal.hpp"
#include "engine/core/guard.hpp"
#include "engine/core/time.hpp"

namespace engine {
namespace detail {

void AsyncStateBase::Finish(const std::shared_ptr<AsyncStateBase>& self) {
    self->done = true;
    auto running = std::move(self->subscribers);
    self->subscribers.clear();
    // Not a structured binding: clang 14, which builds the fuzz targets, cannot capture one.
    for (auto& entry : running) Guarded([&] { entry.second(self); });
}

namespace {

struct Deadline {
    // A point in time on the clock that kind selects, not a duration: 2.5 s added at 10 s is
    // stored as 12.5.
    double at;
    TimeKind kind;
    std::function<bool()> cancelled;
    std::function<void()> expired;
};

struct Deadlines {
    std::vector<Deadline> pending;
    std::vector<Deadline> due;
};

double Now(TimeKind kind) { return kind == TimeKind::Game ? Time::time() : Time::realtimeSinceStartup(); }

}  // namespace

void AddAsyncDeadline(double seconds, TimeKind kind, std::function<bool()> cancelled, std::function<void()> expired) {
    AppState<Deadlines>().pending.push_back({Now(kind) + seconds, kind, std::move(cancelled), std::move(expired)});
}

// The g format drops trailing zeros: 2.0 reads "2 s" and 2.5 reads "2.5 s".
std::string TimedOutText(double seconds) { return fmt::format("timed out after {:g} s", seconds); }

void StepAsyncDeadlines() {
    auto& deadlines = AppState<Deadlines>();
    if (deadlines.pending.empty()) return;
    // Taken out first: an expiry may add deadlines of its own.
    auto& due = deadlines.due;
    due.clear();
    std::erase_if(deadlines.pending, [&](Deadline& deadline) {
        // A wait that has completed is dropped here, however far off its deadline, which releases
        // what its callbacks hold.
        if (deadline.cancelled()) return true;
        if (Now(deadline.kind) + 1e-9 < deadline.at) return false;
        due.push_back(std::move(deadline));
        return true;
    });
    auto running = std::move(due);
    due.clear();
    for (auto& deadline : running)
        if (!deadline.cancelled()) deadline.expired();
}

}  // namespace detail

SubscriptionToken AsyncWait::OnDone(std::function<void(const AsyncWait&)> done) const {
    if (state_->done) {
        done(*this);
        return 0;
    }
    return Subscribe(
        [done = std::move(done)](const std::shared_ptr<detail::AsyncStateBase>& state) { done(AsyncWait(state)); });
}

SubscriptionToken AsyncWait::Subscribe(detail::AsyncStateBase::Subscriber subscriber) const {
    // Incremented first, so real tokens start at 1 and 0 stays free to mean "already done".
    const SubscriptionToken token = ++state_->lastToken;
    state_->subscribers.emplace_back(token, std::move(subscriber));
    return token;
}

void AsyncWait::Unsubscribe(SubscriptionToken token) const {
    std::erase_if(state_->subscribers, [token](const auto& entry) { return entry.first == token; });
}

AsyncResult<std::size_t> WhenAny(const std::vector<AsyncWait>& waits) {
    ENGINE_ASSERT(!waits.empty(), "WhenAny of nothing would never complete: pass at least one wait");
    AsyncResult<std::size_t> first;
    // A wait that is already done completes the result inside the loop and ends it, so among
    // several the lowest index wins. Later completions call SetValue to no effect.
    for (std::size_t index = 0; index < waits.size() && !first.IsDone(); ++index)
        waits[index].OnDone([first, index](const AsyncWait&) mutable { first.SetValue(index); });
    return first;
}

AsyncResult<void> WhenAll(const std::vector<AsyncWait>& waits) {
    AsyncResult<void> all;
    // Starts at the full count, so waits that are already done cannot finish the result early. A
    // failure does not count down: with three waits, two successes and an error leave it at 1.
    auto remaining = std::make_shared<std::size_t>(waits.size());
    if (waits.empty()) all.SetValue();
    for (const auto& wait : waits) {
        wait.OnDone([all, remaining](const AsyncWait& done) mutable {
            if (done.Failed())
                all.SetError(done.Error());
            else if (--*remaining == 0)
                all.SetValue();
        });
    }
    return all;
}

}  // namespace engine
