// The autopilot: plays the hero as a player would, through the same combat input
// (walks to the nearest enemy, lines up with it, punches and kicks).
#pragma once

#include "engine/core/behaviour.hpp"

namespace combat {

class Autopilot final : public engine::Behaviour {
    ENGINE_COMPONENT("Autopilot")
public:
    // While enabled, every spawned hero gets an autopilot.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();

protected:
    void Update() override;
    void OnDisable() override;

private:
    float think_ = 0;
    bool kickNext_ = true;
};

}  // namespace combat
