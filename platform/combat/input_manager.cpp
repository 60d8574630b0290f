#include "platform/combat/input_manager.hpp"

#include <algorithm>
#include <array>

#include "engine/core/app_state.hpp"
#include "engine/core/gamepad.hpp"
#include "engine/core/input.hpp"
#include "engine/ui/game_input.hpp"

namespace combat {
namespace {

using engine::GameInput;
using engine::Gamepad;
using engine::GamepadButton;
using engine::GamepadDirection;
using engine::Input;
using engine::KeyCode;

struct HeldState {
    std::array<bool, 4> touch{};  // left, right, up, down
    engine::Vector2 autopilot;
    engine::Vector2 keys;
};

struct InputState {
    HeldState held;
    engine::Event<INPUTACTION> combatInput;
};

InputState& State() { return engine::AppState<InputState>(); }
HeldState& Held() { return State().held; }

// Gives the index into HeldState::touch, or -1 for NONE, PUNCH and KICK, which SetTouchHeld then
// ignores.
int DirectionIndex(INPUTACTION action) {
    switch (action) {
        case INPUTACTION::LEFT:
            return 0;
        case INPUTACTION::RIGHT:
            return 1;
        case INPUTACTION::UP:
            return 2;
        case INPUTACTION::DOWN:
            return 3;
        default:
            return -1;
    }
}

bool AnyDown(std::initializer_list<KeyCode> keys) {
    return std::any_of(keys.begin(), keys.end(), [](KeyCode key) { return GameInput::GetKeyDown(key); });
}
bool AnyHeld(std::initializer_list<KeyCode> keys) {
    return std::any_of(keys.begin(), keys.end(), [](KeyCode key) { return GameInput::GetKey(key); });
}

}  // namespace

engine::Event<INPUTACTION>& InputManager::onCombatInputEvent() { return State().combatInput; }

void InputManager::RaiseAction(INPUTACTION action) { onCombatInputEvent().Raise(action); }

engine::Vector2 InputManager::MoveDirection() {
    const auto& held = Held();
    engine::Vector2 direction = held.keys + held.autopilot;
    // A touch held when a dialog came up does not walk the fighter on beneath it.
    if (!GameInput::Held()) {
        direction.x += (held.touch[1] ? 1.0f : 0.0f) - (held.touch[0] ? 1.0f : 0.0f);
        direction.y += (held.touch[2] ? 1.0f : 0.0f) - (held.touch[3] ? 1.0f : 0.0f);
    }
    direction.x = std::clamp(direction.x, -1.0f, 1.0f);
    direction.y = std::clamp(direction.y, -1.0f, 1.0f);
    return direction;
}

void InputManager::SetTouchHeld(INPUTACTION direction, bool held) {
    const int index = DirectionIndex(direction);
    if (index < 0) return;
    auto& slot = Held().touch[static_cast<std::size_t>(index)];
    // Must run before the slot is updated: the old value shows whether this is a new press, so
    // repeated calls with held true raise one action.
    if (held && !slot) RaiseAction(direction);
    slot = held;
}

void InputManager::SetAutopilotMove(engine::Vector2 direction) { Held().autopilot = direction; }

void InputManager::ReleaseAll() { Held() = HeldState{}; }

void InputManager::Update() {
    auto& held = Held();
    held.keys = {};
    // Looked at every frame, so a press held across a dialog is known as one.
    if (GameInput::Held()) return;
    if (!Input::anyKey() && !Input::anyKeyDown() && !Gamepad::anyButton()) return;
    const auto pad = [](GamepadDirection d) { return GameInput::GetDirection(d); };
    const auto padDown = [](GamepadDirection d) { return GameInput::GetDirectionDown(d); };
    if (AnyHeld({KeyCode::LeftArrow, KeyCode::A}) || pad(GamepadDirection::Left)) held.keys.x -= 1;
    if (AnyHeld({KeyCode::RightArrow, KeyCode::D}) || pad(GamepadDirection::Right)) held.keys.x += 1;
    if (AnyHeld({KeyCode::UpArrow, KeyCode::W}) || pad(GamepadDirection::Up)) held.keys.y += 1;
    if (AnyHeld({KeyCode::DownArrow, KeyCode::S}) || pad(GamepadDirection::Down)) held.keys.y -= 1;

    if (AnyDown({KeyCode::LeftArrow, KeyCode::A}) || padDown(GamepadDirection::Left)) RaiseAction(INPUTACTION::LEFT);
    if (AnyDown({KeyCode::RightArrow, KeyCode::D}) || padDown(GamepadDirection::Right)) RaiseAction(INPUTACTION::RIGHT);
    if (AnyDown({KeyCode::UpArrow, KeyCode::W}) || padDown(GamepadDirection::Up)) RaiseAction(INPUTACTION::UP);
    if (AnyDown({KeyCode::DownArrow, KeyCode::S}) || padDown(GamepadDirection::Down)) RaiseAction(INPUTACTION::DOWN);
    // The face buttons: A or X punches, B or Y kicks.
    const bool punch = GameInput::GetButtonDown(GamepadButton::A) || GameInput::GetButtonDown(GamepadButton::X);
    const bool kick = GameInput::GetButtonDown(GamepadButton::B) || GameInput::GetButtonDown(GamepadButton::Y);
    if (AnyDown({KeyCode::J, KeyCode::Z}) || punch) RaiseAction(INPUTACTION::PUNCH);
    if (AnyDown({KeyCode::K, KeyCode::X}) || kick) RaiseAction(INPUTACTION::KICK);
}

void InputManager::OnDestroy() { ReleaseAll(); }

}  // namespace combat
