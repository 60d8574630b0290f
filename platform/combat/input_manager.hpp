// Combat input: the actions a fighter can take, raised as one event whatever their source
// (keyboard, the touch controls, the autopilot), and the movement held right now.
#pragma once

#include "engine/core/behaviour.hpp"
#include "engine/core/event.hpp"
#include "engine/core/math.hpp"

namespace combat {

enum class INPUTACTION { NONE = 0, PUNCH = 1, KICK = 2, LEFT = 3, RIGHT = 4, UP = 5, DOWN = 6 };

// Reads the keyboard once per frame: arrows or W/A/S/D move, J or Z punches, K or X kicks.
class InputManager final : public engine::Behaviour {
    ENGINE_COMPONENT("InputManager")
public:
    // Raised when an action starts (a key or button goes down, the autopilot strikes).
    static engine::Event<INPUTACTION>& onCombatInputEvent();
    static void RaiseAction(INPUTACTION action);

    // Movement held right now, each axis in [-1, 1]: x along the floor, y into the depth.
    static engine::Vector2 MoveDirection();
    // Held state of a touch direction button.
    static void SetTouchHeld(INPUTACTION direction, bool held);
    // Movement wanted by the autopilot (added to the other sources, then clamped).
    static void SetAutopilotMove(engine::Vector2 direction);
    // Forgets every held touch or autopilot movement (a level ends, controls disappear).
    static void ReleaseAll();

protected:
    void Update() override;
    void OnDestroy() override;
};

}  // namespace combat
