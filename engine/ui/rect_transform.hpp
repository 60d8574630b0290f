// Rectangle layout of a user-interface object: anchors in the parent's rectangle, a pivot,
// a position and a size, in canvas units with y pointing up (as the layout is authored).
#pragma once

#include "engine/core/object.hpp"

namespace engine {

class RectTransform final : public Component {
    ENGINE_COMPONENT("RectTransform")
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100, 100};
    Vector2 pivot{0.5f, 0.5f};

    // Stretches over the whole parent with the given insets.
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
    // Anchors at one point of the parent (0..1 each) with a fixed size.
    void Place(Vector2 anchor, Vector2 position, Vector2 size);

    // The rectangle in canvas units (y up, origin at the canvas's bottom left), with the
    // local scale of this object and its ancestors applied.
    Rect CanvasRect() const;
    // The rectangle on screen in pixels (y down, origin at the top left).
    Rect ScreenRect() const;
    Vector2 rectSize() const;
};

}  // namespace engine
