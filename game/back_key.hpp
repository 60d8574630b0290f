// Escape (or a remote's Back) on a screen: runs the screen's way back while no modal panel
// is open (an open panel takes the key for itself).
#pragma once

#include <functional>

#include "engine/core/behaviour.hpp"

class BackKey final : public engine::Behaviour {
    ENGINE_COMPONENT("BackKey")
public:
    std::function<void()> action;

protected:
    void Update() override;
};
