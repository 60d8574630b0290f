// Behaviours: components with lifecycle hooks (awake, enable, start, update, late update,
// disable, destroy, application quit) that host routines and delayed calls. Routines and
// delayed calls stop when the behaviour is destroyed or its object is deactivated.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"

namespace engine {

class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;
    Behaviour* AsBehaviour() final { return this; }
    const Behaviour* AsBehaviour() const final { return this; }

    // Runs the routine's first step before returning, then once per frame as its waits end.
    RoutineHandle StartRoutine(Routine routine);
    // Same for any step-interface object; the behaviour takes ownership.
    RoutineHandle StartRoutine(std::unique_ptr<IEnumerator> routine);
    // Steps an object owned elsewhere; it must outlive the routine.
    RoutineHandle StartRoutine(IEnumerator& routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Calls `action` after `delaySeconds` of game time (at the earliest on the next frame).
    void Invoke(std::function<void()> action, float delaySeconds);
    // Calls `action` after `delaySeconds`, then every `repeatSeconds` of game time.
    void InvokeRepeating(std::function<void()> action, float delaySeconds, float repeatSeconds);
    void CancelInvoke();

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // Not overridden: the first call tells the world to pass this behaviour over from then on.
    virtual void Update() { updates_ = false; }
    virtual void LateUpdate() { lateUpdates_ = false; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

private:
    friend class World;
    void Attached() override;
    void ActiveChanged(bool active) override;
    void Destroying() override;

    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;
    bool startQueued_ = false;
    bool updates_ = true;
    bool lateUpdates_ = true;
    std::vector<std::uint32_t> routineSlots_;  // the world's records of the routines it hosts
    std::size_t behaviourSlot_ = 0;            // position in the world's behaviour list
    std::size_t updaterSlot_[2] = {kNotListed, kNotListed};  // positions in its update lists
    static constexpr std::size_t kNotListed = static_cast<std::size_t>(-1);
};

}  // namespace engine
