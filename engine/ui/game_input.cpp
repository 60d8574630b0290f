#include "engine/ui/game_input.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/app_state.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/modal_panel.hpp"

namespace engine {
namespace {

constexpr std::size_t kKeys = static_cast<std::size_t>(KeyCode::Count);
constexpr std::size_t kButtons = static_cast<std::size_t>(GamepadButton::Count);
constexpr std::size_t kDirections = static_cast<std::size_t>(GamepadDirection::Count);

struct GateState {
    std::int64_t frame = -1;
    bool held = false;
    // Held while the input was held from the game, and not let go since.
    std::array<bool, kKeys> staleKeys{};
    std::array<bool, kButtons> staleButtons{};
    std::array<bool, kDirections> staleDirections{};
};

GateState& State() { return AppState<GateState>(); }

// A press is stale from any frame the gate is shut in until it is released; a press that goes
// down while the gate is open is a new one.
template <std::size_t N, typename Id, typename HeldFn, typename DownFn>
void Track(std::array<bool, N>& stale, bool gateShut, HeldFn isHeld, DownFn wentDown) {
    for (std::size_t i = 0; i < N; ++i) {
        const auto id = static_cast<Id>(i);
        if (gateShut)
            stale[i] = stale[i] || isHeld(id) || wentDown(id);
        else if (stale[i] && (wentDown(id) || !isHeld(id)))
            stale[i] = false;
    }
}

// Once per frame, before the first look: whatever happens later in the frame (a dialog
// opened by a button) takes effect from the next one, for every reader alike.
GateState& Refreshed() {
    auto& state = State();
    const auto frame = Time::frameCount();
    if (state.frame == frame) return state;
    state.frame = frame;
    state.held = ModalPanel::HoldsGameInput();
    Track<kKeys, KeyCode>(state.staleKeys, state.held, Input::GetKey, Input::GetKeyDown);
    Track<kButtons, GamepadButton>(state.staleButtons, state.held, Gamepad::GetButton, Gamepad::GetButtonDown);
    Track<kDirections, GamepadDirection>(state.staleDirections, state.held, Gamepad::GetDirection,
                                         Gamepad::GetDirectionDown);
    return state;
}

// The gate open, and this press not one held over from while it was shut.
template <std::size_t N, typename Id>
bool Fresh(std::array<bool, N> GateState::*stale, Id id) {
    const auto& state = Refreshed();
    return !state.held && !(state.*stale)[static_cast<std::size_t>(id)];
}

}  // namespace

bool GameInput::Held() { return Refreshed().held; }

bool GameInput::GetKeyDown(KeyCode key) { return Fresh(&GateState::staleKeys, key) && Input::GetKeyDown(key); }

bool GameInput::GetKey(KeyCode key) { return Fresh(&GateState::staleKeys, key) && Input::GetKey(key); }

bool GameInput::GetButtonDown(GamepadButton button) {
    return Fresh(&GateState::staleButtons, button) && Gamepad::GetButtonDown(button);
}

bool GameInput::GetButton(GamepadButton button) {
    return Fresh(&GateState::staleButtons, button) && Gamepad::GetButton(button);
}

bool GameInput::GetDirectionDown(GamepadDirection direction) {
    return Fresh(&GateState::staleDirections, direction) && Gamepad::GetDirectionDown(direction);
}

bool GameInput::GetDirection(GamepadDirection direction) {
    return Fresh(&GateState::staleDirections, direction) && Gamepad::GetDirection(direction);
}

}  // namespace engine
