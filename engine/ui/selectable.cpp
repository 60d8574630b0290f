/*
 * Derives one state from the enabled, pointer and selection flags, and a tint from that state. The
 * state is computed on each call, so changing a flag needs no refresh.
 */
#include "engine/ui/selectable.hpp"

#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"

namespace engine {

void Selectable::Select() {
    if (auto* events = EventSystem::current()) events->SetSelectedGameObject(gameObject());
}

bool Selectable::IsInteractable() const { return interactable && isActiveAndEnabled(); }

Selectable::State Selectable::CurrentState() const {
    // The order sets the priority: a pressed object is usually hovered too, and must show as
    // pressed.
    if (!IsInteractable()) return State::Disabled;
    if (pressed) return State::Pressed;
    if (hovered) return State::Highlighted;
    auto* events = EventSystem::current();
    if (events && events->currentSelectedGameObject() == gameObject()) return State::Selected;
    return State::Normal;
}

Color Selectable::StateTint() const {
    switch (CurrentState()) {
        case State::Normal:
            return colors.normal;
        case State::Highlighted:
            return colors.highlighted;
        case State::Pressed:
            return colors.pressed;
        case State::Selected:
            return colors.selected;
        case State::Disabled:
            return colors.disabled;
    }
    return colors.normal;
}

// Without this, an object disabled under the pointer would still count as hovered or pressed when
// enabled again.
void Selectable::OnDisable() {
    hovered = false;
    pressed = false;
}

void Button::Press() {
    if (IsInteractable()) onClick.Raise();
}

}  // namespace engine
