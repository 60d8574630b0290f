// Selectables and buttons: objects the pointer or the arrow keys can select and press,
// with a colour tint per state over their target graphic.
#pragma once

#include "engine/core/behaviour.hpp"
#include "engine/core/event.hpp"

namespace engine {

class Graphic;

class Selectable : public Behaviour {
    ENGINE_COMPONENT("Selectable")
public:
    enum class State { Normal, Highlighted, Pressed, Selected, Disabled };
    struct ColorBlock {
        Color normal{1, 1, 1, 1};
        Color highlighted{0.96f, 0.96f, 0.96f, 1};
        Color pressed{0.78f, 0.78f, 0.78f, 1};
        Color selected{0.96f, 0.96f, 0.96f, 1};
        Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
    };

    bool interactable = true;
    ColorBlock colors;
    Graphic* targetGraphic = nullptr;  // tinted by the state; the object's own graphic when null

    // Makes this the event system's selected object.
    void Select();
    bool IsInteractable() const;
    State CurrentState() const;
    // The state colour, multiplied with the target graphic's colour when drawn.
    Color StateTint() const;

    // Pointer state, set by the event system.
    bool hovered = false;
    bool pressed = false;

protected:
    void OnDisable() override;
};

class Button final : public Selectable {
    ENGINE_COMPONENT("Button")
public:
    Event<> onClick;
    // What a click does: raises onClick when the button can be pressed.
    void Press();
};

}  // namespace engine
