// The fight's line of controls: the keys, or the controller's buttons once the player has
// pressed one, and back to the keys when a key is pressed.
#pragma once

#include <string>

#include "engine/core/behaviour.hpp"
#include "engine/ui/text.hpp"

class KeyHint final : public engine::Behaviour {
    ENGINE_COMPONENT("KeyHint")
public:
    static constexpr const char* kKeys = "ARROWS OR WASD MOVE    J OR Z PUNCH    K OR X KICK    ESC PAUSE";
    static constexpr const char* kController = "D-PAD OR STICK MOVE    A OR X PUNCH    B OR Y KICK    START PAUSE";

protected:
    void Update() override;
};
