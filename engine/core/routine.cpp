/*
 * Translates a coroutine's wait between Yield and PromiseWait, and advances the coroutine itself.
 * In both directions the kind selects which payload is copied, so the two switches must stay in
 * step.
 */
#include "engine/core/routine.hpp"

namespace engine {
namespace {
// Here the untyped pointer is a Yield, and its own callback is called with its own waiter.
const detail::KeepWaitingOps kYieldKeepWaiting{
    [](const void* p) {
        const auto* yield = static_cast<const Yield*>(p);
        return yield->keepWaiting(yield->waiter);
    },
    [](const void* p) { return static_cast<const Yield*>(p)->waiterObject; }};
}  // namespace

detail::PromiseWait detail::PromiseWait::From(const Yield& yield) {
    PromiseWait wait;
    wait.kind = yield.kind;
    switch (yield.kind) {
        case Yield::Kind::GameDelay:
        case Yield::Kind::RealDelay:
            wait.delay = {yield.seconds, 0};
            break;
        case Yield::Kind::Until:
        case Yield::Kind::While:
            wait.condition = yield.condition;
            break;
        case Yield::Kind::Enumerator:
            wait.enumerator = yield.enumerator;
            // Waiting on an empty enumerator becomes a plain wait for the next frame.
            if (!yield.enumerator) wait.kind = Yield::Kind::NextFrame;
            break;
        case Yield::Kind::Routine:
            wait.routine = yield.routine;
            break;
        case Yield::Kind::KeepWaiting:
            // Stores the address of the yield, not a copy, so that Yield must outlive any use of
            // this wait.
            wait.keep = {&yield, &kYieldKeepWaiting};
            break;
        case Yield::Kind::NextFrame:
            break;
    }
    return wait;
}

Yield detail::PromiseWait::ToYield() const {
    Yield yield;
    yield.kind = kind;
    switch (kind) {
        case Yield::Kind::GameDelay:
        case Yield::Kind::RealDelay:
            yield.seconds = delay.seconds;
            break;
        case Yield::Kind::Until:
        case Yield::Kind::While:
            yield.condition = condition;
            break;
        case Yield::Kind::Enumerator:
            yield.enumerator = enumerator;
            break;
        case Yield::Kind::Routine:
            yield.routine = routine;
            break;
        case Yield::Kind::KeepWaiting:
            // After From, this waiter is the original Yield, and the callback copied below is the
            // table entry that unwraps it.
            yield.waiter = keep.waiter;
            yield.waiterObject = keep.ops->object(keep.waiter);
            yield.keepWaiting = keep.ops->keepWaiting;
            break;
        case Yield::Kind::NextFrame:
            break;
    }
    return yield;
}

// Runs one step and tells whether more remain; the step that finishes the coroutine already
// returns false. The check comes first because resuming a finished coroutine is undefined.
bool Routine::MoveNext() {
    if (!handle_ || handle_.done()) return false;
    handle_.resume();  // rethrows what the step threw
    return !handle_.done();
}

}  // namespace engine
