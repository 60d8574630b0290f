// The keys and the controller as the game's own play reads them (a fight's moves, strikes and
// pause, a screen's own key handling): nothing while the panel in front holds the input (a
// dialog, an advert: any `ModalPanel` but the game's own in-play menus), and a key or button
// held across such a panel counts again only once it has been let go, so the press that
// answered a dialog does not also strike, and a direction held meanwhile does not walk on.
#pragma once

#include "engine/core/gamepad.hpp"
#include "engine/core/input.hpp"

namespace engine {

class GameInput {
public:
    // Whether the panel in front holds the input this frame.
    static bool Held();

    static bool GetKeyDown(KeyCode key);
    static bool GetKey(KeyCode key);
    static bool GetButtonDown(GamepadButton button);
    static bool GetButton(GamepadButton button);
    static bool GetDirectionDown(GamepadDirection direction);
    static bool GetDirection(GamepadDirection direction);
};

}  // namespace engine
