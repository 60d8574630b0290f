// A result handle that a producer completes and a consumer waits on: a routine yields the
// handle (`co_yield handle;`) and resumes once a result is set, or a callback subscribes to
// OnComplete. Unlike a plain AsyncResult a handle may be set again: each SetResult replaces
// the result and tells the subscribers of that moment. Copies share one handle.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "engine/core/async.hpp"
#include "engine/core/event.hpp"
#include "engine/core/guard.hpp"

namespace Tarvo::Core::Utils {

template <class T>
class AsyncHandler {
public:
    using Subscriber = std::function<void(const T&)>;

    AsyncHandler() : state_(std::make_shared<State>()) {}

    // The subscribers run, in subscription order, before a waiting routine is released;
    // while they run GetResult already answers `result` and keepWaiting is still true. A
    // subscriber that throws is logged and the rest still run, so the handle completes.
    // Call on the main thread.
    void SetResult(T result) {
        state_->result = result;
        state_->onComplete.Raise(result);
        if (!state_->completed.IsDone()) state_->completed.SetValue();
    }

    // The last result set; the default of T before any.
    T GetResult() const { return state_->result; }
    bool keepWaiting() const { return !state_->completed.IsDone(); }

    // Told of every later SetResult; a result set before subscribing is not replayed.
    // Subscribing and unsubscribing are safe from any thread.
    engine::SubscriptionToken OnComplete(Subscriber subscriber) {
        return state_->onComplete.Subscribe(
            [subscriber = std::move(subscriber)](const T& result) { engine::Guarded([&] { subscriber(result); }); });
    }
    void Unsubscribe(engine::SubscriptionToken token) { state_->onComplete.Unsubscribe(token); }

    // Completes with the first SetResult, for WhenAny, WhenAll and WithTimeout.
    const engine::AsyncResult<>& Completion() const { return state_->completed; }

private:
    struct State {
        T result{};
        engine::Event<const T&> onComplete;
        engine::AsyncResult<> completed;
    };
    std::shared_ptr<State> state_;
};

}  // namespace Tarvo::Core::Utils
