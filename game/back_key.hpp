// Escape (or a remote's Back, a controller's Back or B) on a screen: runs the screen's way
// back while no modal panel is open (an open panel takes the key for itself).
#pragma once

#include <functional>

#include "engine/core/behaviour.hpp"

class BackKey final : public engine::Behaviour {
    ENGINE_COMPONENT("BackKey")
public:
    std::function<void()> action;
    // Off in a fight, where the controller's B kicks.
    bool controllerB = true;

protected:
    void Update() override;
};
