/*
 * Turns changes to a behaviour's enabled flag, its object's activity and its lifetime into hook
 * calls, and hands its routines to the current world. Delayed and repeating calls are routines as
 * well, started with a true flag so that CancelInvoke can address them. The enabledCalled_ flag
 * decides whether OnDisable is due, whichever path switches the behaviour off.
 */
#include "engine/core/behaviour.hpp"

#include "engine/core/guard.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"

namespace engine {
namespace {

Routine DelayedCall(std::function<void()> action, float delaySeconds) {
    co_yield WaitForSeconds{delaySeconds};
    action();
}

Routine RepeatingCall(std::function<void()> action, float delaySeconds, float repeatSeconds) {
    // Deadlines are absolute so the period does not drift with frame boundaries.
    double due = Time::timeAsDouble() + delaySeconds;
    co_yield WaitForSeconds{delaySeconds};
    for (;;) {
        action();
        // With a delay of 1 and a period of 0.5 started at 10, the first call is due at 11; if it
        // runs at 11.02, the next wait is 11.5 - 11.02 = 0.48.
        due += repeatSeconds;
        co_yield WaitForSeconds{static_cast<float>(due - Time::timeAsDouble())};
    }
}

World& WorldOf(const Behaviour&) { return World::Current(); }

}  // namespace

void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!awoken_ || !gameObject() || !gameObject()->activeInHierarchy()) return;
    World::Current().BehaviourWoke(*this);
    // The flag is cleared before the hook runs, so disabling or destroying again from inside
    // OnDisable does not call it twice. Routines keep running here; deactivation and destruction
    // stop them.
    if (!enabled && enabledCalled_) {
        enabledCalled_ = false;
        Guarded([this] { OnDisable(); });
    }
}

bool Behaviour::isActiveAndEnabled() const { return enabled_ && gameObject() && gameObject()->activeInHierarchy(); }

RoutineHandle Behaviour::StartRoutine(Routine routine) {
    return WorldOf(*this).StartRoutine(*this, std::move(routine), false);
}

RoutineHandle Behaviour::StartRoutine(std::unique_ptr<IEnumerator> routine) {
    // Taken before the move, because the order in which arguments are evaluated is unspecified and
    // a moved-from unique_ptr is null.
    IEnumerator* raw = routine.get();
    return WorldOf(*this).StartRoutine(*this, std::move(routine), raw, false);
}

RoutineHandle Behaviour::StartRoutine(IEnumerator& routine) {
    return WorldOf(*this).StartRoutine(*this, nullptr, &routine, false);
}

void Behaviour::StopRoutine(RoutineHandle handle) { WorldOf(*this).StopRoutine(handle); }
void Behaviour::StopAllRoutines() { WorldOf(*this).StopRoutines(*this, false); }

void Behaviour::Invoke(std::function<void()> action, float delaySeconds) {
    WorldOf(*this).StartRoutine(*this, DelayedCall(std::move(action), delaySeconds), true);
}

void Behaviour::InvokeRepeating(std::function<void()> action, float delaySeconds, float repeatSeconds) {
    WorldOf(*this).StartRoutine(*this, RepeatingCall(std::move(action), delaySeconds, repeatSeconds), true);
}

void Behaviour::CancelInvoke() { WorldOf(*this).StopRoutines(*this, true); }

void Behaviour::Attached() {
    auto& world = World::Current();
    if (world.constructionDepth_ > 0)
        world.pendingWake_.emplace_back(this);
    else if (gameObject()->activeInHierarchy())
        world.BehaviourWoke(*this);
}

void Behaviour::ActiveChanged(bool active) {
    auto& world = World::Current();
    if (active) {
        if (world.constructionDepth_ > 0 && !awoken_) return;  // wakes when the scope closes
        world.BehaviourWoke(*this);
    } else {
        world.StopRoutines(*this, false);
        if (enabledCalled_) {
            enabledCalled_ = false;
            Guarded([this] { OnDisable(); });
        }
    }
}

void Behaviour::Destroying() {
    World::Current().StopRoutines(*this, false);
    if (enabledCalled_) {
        enabledCalled_ = false;
        Guarded([this] { OnDisable(); });
    }
    // A behaviour that never awoke gets no OnDestroy; one that is still enabled gets OnDisable
    // first.
    if (awoken_) Guarded([this] { OnDestroy(); });
}

}  // namespace engine
