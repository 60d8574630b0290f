// Routines: multi-frame operations stepped once per frame by the scheduler. A routine is a
// C++20 coroutine (`Routine`) or anything with the step interface (`IEnumerator`); each
// step yields what it waits for next.
#pragma once

#include <concepts>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "engine/core/object.hpp"

namespace engine {

class IEnumerator;

struct WaitForSeconds {  // game time: stands still while the time scale is 0
    float seconds;
};
struct WaitForSecondsRealtime {  // real time: ignores the time scale
    float seconds;
};
struct WaitUntil {
    std::function<bool()> condition;
};
struct WaitWhile {
    std::function<bool()> condition;
};

// Identifies a started routine; yielding it waits until that routine has ended.
struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

// What a step waits for. Non-owning: the yielded object lives in the yielding frame.
struct Yield {
    enum class Kind : std::uint8_t { NextFrame, GameDelay, RealDelay, Until, While, Enumerator, KeepWaiting, Routine };
    Kind kind = Kind::NextFrame;
    float seconds = 0;
    const std::function<bool()>* condition = nullptr;
    IEnumerator* enumerator = nullptr;
    const void* waiter = nullptr;
    bool (*keepWaiting)(const void*) = nullptr;
    const Object* waiterObject = nullptr;  // the waiter, when it is an engine object
    RoutineHandle routine;

    static Yield NextFrame() { return {}; }
    static Yield ForSeconds(float s) {
        Yield y;
        y.kind = Kind::GameDelay;
        y.seconds = s;
        return y;
    }
    static Yield ForSecondsRealtime(float s) {
        Yield y;
        y.kind = Kind::RealDelay;
        y.seconds = s;
        return y;
    }
    static Yield For(IEnumerator& e) {
        Yield y;
        y.kind = Kind::Enumerator;
        y.enumerator = &e;
        return y;
    }
    static Yield For(RoutineHandle h) {
        Yield y;
        y.kind = Kind::Routine;
        y.routine = h;
        return y;
    }
};

// The step interface: advance (false once the operation has ended), the current item
// (what the last step waits for) and reset.
class IEnumerator {
public:
    virtual ~IEnumerator() = default;
    virtual bool MoveNext() = 0;
    virtual Yield Current() const = 0;
    virtual void Reset() = 0;
    // The object whose state the steps use, if any: a routine running this ends when that
    // object is destroyed, instead of stepping into freed memory.
    virtual const Object* Owner() const { return nullptr; }
};

template <class T>
concept KeepWaitingObject = requires(const T& t) {
    { t.keepWaiting() } -> std::convertible_to<bool>;
};

namespace detail {
// How the scheduler asks a keepWaiting() object, and which engine object it is, if any.
struct KeepWaitingOps {
    bool (*keepWaiting)(const void* waiter);
    const Object* (*object)(const void* waiter);
};
template <class T>
inline constexpr KeepWaitingOps kKeepWaitingOps{
    [](const void* p) { return static_cast<bool>(static_cast<const T*>(p)->keepWaiting()); },
    [](const void* p) -> const Object* {
        if constexpr (std::derived_from<T, Object>)
            return static_cast<const T*>(p);
        else
            return nullptr;
    }};

// A wait as a coroutine's promise keeps it: the kind first, which the scheduler reads before
// anything else, then what that kind needs, in 16 bytes, so that a small routine's whole frame
// (its resume point included) fits one cache line.
struct PromiseWait {
    struct KeepWaiting {
        const void* waiter;
        const KeepWaitingOps* ops;
    };
    struct Delay {
        float seconds;    // as yielded
        double resumeAt;  // set by the scheduler as the delay starts
    };
    Yield::Kind kind = Yield::Kind::NextFrame;
    union {
        Delay delay;
        const std::function<bool()>* condition;
        IEnumerator* enumerator;
        RoutineHandle routine;
        KeepWaiting keep;
    };

    PromiseWait() : keep{} {}
    // A keepWaiting() wait points at `yield`, which must last as long as the wait.
    static PromiseWait From(const Yield& yield);
    Yield ToYield() const;
};
}  // namespace detail

// A coroutine routine. `co_yield` a wait (nullptr or NextFrame{} for one frame,
// WaitForSeconds, WaitForSecondsRealtime, WaitUntil, WaitWhile), another Routine or
// IEnumerator (run to its end first), a RoutineHandle, or any object with keepWaiting()
// (an AsyncOperation, an AsyncResult); `co_return` ends it. An exception escaping a step
// ends the routine. A member coroutine of an engine object (or one whose first parameter
// is a reference to one) is owned by that object.
class Routine final : public IEnumerator {
public:
    struct NextFrame {};

    struct promise_type {
        detail::PromiseWait wait;
        const Object* owner = nullptr;

        // Frames come from the world's pool (engine/core/routine_frames.cpp).
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;

        promise_type() = default;
        // Given the coroutine's arguments, `*this` first for a member. A forwarding
        // reference, as compilers differ in the value category of `*this`.
        template <class First, class... Rest>
        explicit promise_type(First&& first, Rest&&...) {
            if constexpr (requires { static_cast<const Object*>(&first); }) owner = &first;
        }

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        // Out of resume(): the frame keeps no room for an error, and the caller catches it.
        [[noreturn]] void unhandled_exception() { throw; }

        std::suspend_always yield_value(std::nullptr_t) { return Set(Yield::Kind::NextFrame); }
        std::suspend_always yield_value(NextFrame) { return Set(Yield::Kind::NextFrame); }
        std::suspend_always yield_value(WaitForSeconds w) { return Delay(Yield::Kind::GameDelay, w.seconds); }
        std::suspend_always yield_value(WaitForSecondsRealtime w) { return Delay(Yield::Kind::RealDelay, w.seconds); }
        std::suspend_always yield_value(const WaitUntil& w) { return Condition(Yield::Kind::Until, w.condition); }
        std::suspend_always yield_value(const WaitWhile& w) { return Condition(Yield::Kind::While, w.condition); }
        // g++ 12 destroys a braced temporary (and a lambda) in a co_yield expression twice, which
        // frees a condition's captures twice. Name the wait first: `WaitUntil ready{...}; co_yield ready;`.
        std::suspend_always yield_value(WaitUntil&&) = delete;
        std::suspend_always yield_value(WaitWhile&&) = delete;
        std::suspend_always yield_value(IEnumerator& e) { return Nest(&e); }
        std::suspend_always yield_value(IEnumerator&& e) { return Nest(&e); }
        std::suspend_always yield_value(IEnumerator* e) { return e ? Nest(e) : Set(Yield::Kind::NextFrame); }
        std::suspend_always yield_value(RoutineHandle h) {
            wait.routine = h;
            return Set(Yield::Kind::Routine);
        }
        // Kept in the frame while it waits: the promise's wait may point into it.
        struct HeldYield {
            Yield yield;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> self) noexcept {
                self.promise().wait = detail::PromiseWait::From(yield);
            }
            void await_resume() const noexcept {}
        };
        HeldYield yield_value(Yield y) { return {y}; }
        template <KeepWaitingObject T>
        requires(!std::derived_from<std::remove_cvref_t<T>, IEnumerator>) std::suspend_always
            yield_value(const T& object) {
            wait.keep = {&object, &detail::kKeepWaitingOps<T>};
            return Set(Yield::Kind::KeepWaiting);
        }

    private:
        std::suspend_always Set(Yield::Kind kind) {
            wait.kind = kind;
            return {};
        }
        std::suspend_always Delay(Yield::Kind kind, float seconds) {
            wait.delay.seconds = seconds;
            return Set(kind);
        }
        std::suspend_always Condition(Yield::Kind kind, const std::function<bool()>& condition) {
            wait.condition = &condition;
            return Set(kind);
        }
        std::suspend_always Nest(IEnumerator* enumerator) {
            wait.enumerator = enumerator;
            return Set(Yield::Kind::Enumerator);
        }
    };

    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Routine() override {
        if (handle_) handle_.destroy();
    }

    // Runs the next step; rethrows what the step threw.
    bool MoveNext() override;
    Yield Current() const override { return handle_ ? handle_.promise().wait.ToYield() : Yield{}; }
    // A coroutine cannot rewind: reset has no effect.
    void Reset() override {}
    const Object* Owner() const override { return handle_ ? handle_.promise().owner : nullptr; }

private:
    friend class World;  // resumes the coroutine directly
    explicit Routine(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    std::coroutine_handle<promise_type> handle_;
};

}  // namespace engine
