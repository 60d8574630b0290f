// Results that arrive later. A producer completes an `AsyncResult` once, with a value or an
// error; a routine waits for it by yielding it (`co_yield result;`), and callbacks may
// subscribe to it. Results live on the main thread: a producer on another thread hands its
// outcome to the main thread first (the network phase, `engine::MainThread::Post`).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/assert.hpp"
#include "engine/core/event.hpp"

namespace engine {

enum class TimeKind { Game, Real };

namespace detail {

struct AsyncStateBase {
    // Subscribers are handed the state rather than holding it, so a result that never
    // completes is not kept alive by its own subscribers.
    using Subscriber = std::function<void(const std::shared_ptr<AsyncStateBase>&)>;
    bool done = false;
    bool failed = false;
    std::string error;
    std::vector<std::pair<SubscriptionToken, Subscriber>> subscribers;
    SubscriptionToken lastToken = 0;

    virtual ~AsyncStateBase() = default;
    // Marks `self` done and calls every subscriber once, in subscription order. A
    // subscriber that throws is logged; the others still run.
    static void Finish(const std::shared_ptr<AsyncStateBase>& self);
};

template <class T>
struct AsyncState : AsyncStateBase {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Stored> value;
};

}  // namespace detail

// The completion of any result, whatever its value type: what `WhenAny`, `WhenAll` and a
// routine's wait need.
class AsyncWait {
public:
    bool IsDone() const { return state_->done; }
    bool Failed() const { return state_->failed; }
    // The error text of a failed result; empty otherwise.
    const std::string& Error() const { return state_->error; }
    bool keepWaiting() const { return !state_->done; }

    // Calls `done` with the completed result once it completes (at once when it already
    // has, answering token 0).
    SubscriptionToken OnDone(std::function<void(const AsyncWait&)> done) const;
    void Unsubscribe(SubscriptionToken token) const;

protected:
    SubscriptionToken Subscribe(detail::AsyncStateBase::Subscriber subscriber) const;
    explicit AsyncWait(std::shared_ptr<detail::AsyncStateBase> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::AsyncStateBase> state_;
};

// Copies share one result: the producer keeps one, the waiters theirs.
template <class T = void>
class AsyncResult : public AsyncWait {
public:
    AsyncResult() : AsyncWait(std::make_shared<detail::AsyncState<T>>()) {}

    // The first completion wins; a later one changes nothing and answers false.
    template <class U = T>
    requires(!std::is_void_v<U>) bool SetValue(U value) {
        if (state_->done) return false;
        Typed().value.emplace(std::move(value));
        detail::AsyncStateBase::Finish(state_);
        return true;
    }
    bool SetValue() requires std::is_void_v<T> {
        if (state_->done) return false;
        Typed().value.emplace();
        detail::AsyncStateBase::Finish(state_);
        return true;
    }
    bool SetError(std::string error) {
        if (state_->done) return false;
        state_->failed = true;
        state_->error = error.empty() ? "failed" : std::move(error);
        detail::AsyncStateBase::Finish(state_);
        return true;
    }

    bool Succeeded() const { return state_->done && !state_->failed; }
    // The value of a result that succeeded.
    template <class U = T>
    requires(!std::is_void_v<U>) const U& Value() const {
        ENGINE_ASSERT(Succeeded(), "AsyncResult::Value read before the result succeeded: check Succeeded() first");
        return *Typed().value;
    }

    // Calls `done` with this result once it completes (at once when it already has).
    SubscriptionToken Then(std::function<void(const AsyncResult&)> done) const {
        if (state_->done) {
            done(*this);
            return 0;
        }
        return Subscribe([done = std::move(done)](const std::shared_ptr<detail::AsyncStateBase>& state) {
            done(AsyncResult(state));
        });
    }

private:
    explicit AsyncResult(std::shared_ptr<detail::AsyncStateBase> state) : AsyncWait(std::move(state)) {}
    detail::AsyncState<T>& Typed() const { return static_cast<detail::AsyncState<T>&>(*state_); }
};

// Completes with the index of the first of `waits` to complete (failed or not).
AsyncResult<std::size_t> WhenAny(const std::vector<AsyncWait>& waits);
// Succeeds once every one of `waits` has succeeded; fails with the first failure's error.
AsyncResult<void> WhenAll(const std::vector<AsyncWait>& waits);

namespace detail {
// Calls `expired` once `seconds` of game or real time have passed, unless `cancelled`
// has become true by then. Stepped once per frame by the application.
void AddAsyncDeadline(double seconds, TimeKind kind, std::function<bool()> cancelled, std::function<void()> expired);
std::string TimedOutText(double seconds);
}  // namespace detail

// The outcome of `wait`, or the error "timed out after S s" when it has not completed
// within `seconds` of game time (standing still at time scale 0) or real time.
template <class T>
AsyncResult<T> WithTimeout(const AsyncResult<T>& wait, double seconds, TimeKind kind) {
    AsyncResult<T> timed;
    wait.Then([timed](const AsyncResult<T>& outcome) mutable {
        if (outcome.Failed()) {
            timed.SetError(outcome.Error());
        } else if constexpr (std::is_void_v<T>) {
            timed.SetValue();
        } else {
            timed.SetValue(outcome.Value());
        }
    });
    if (!timed.IsDone()) {
        detail::AddAsyncDeadline(
            seconds, kind, [timed] { return timed.IsDone(); },
            [timed, seconds]() mutable { timed.SetError(detail::TimedOutText(seconds)); });
    }
    return timed;
}

}  // namespace engine
