// Helpers that build user-interface objects in code: a canvas with its scaler and
// raycaster, panels, labels and buttons laid out on the canvas's reference resolution.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/text.hpp"

namespace engine::ui {

// A root canvas scaled from a 1280x720 reference (or `reference`), matching `match`.
GameObject* MakeCanvas(const std::string& name, Vector2 reference = {1280, 720}, float match = 0.5f,
                       int sortingOrder = 0);
// An object with a rectangle layout only.
GameObject* MakeRect(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size);
// An object stretched over its parent.
GameObject* MakeStretched(GameObject* parent, const std::string& name);
// A coloured (or sprite) image.
Image* MakeImage(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                 Color color, const std::string& sprite = "");
Text* MakeLabel(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                const std::string& text, int fontSize, Color color = {1, 1, 1, 1},
                TextAnchor alignment = TextAnchor::MiddleCenter);
// A button with a background image and a centred caption; `onClick` runs on a press.
Button* MakeButton(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size,
                   const std::string& caption, Color background, std::function<void()> onClick, int fontSize = 32,
                   Color captionColor = {1, 1, 1, 1});

// The screen's event system, its selection on `firstSelected`. A selection lost later goes to
// the first of `preferred` that can take it (`firstSelected` when none are given).
EventSystem* MakeEventSystem(GameObject* firstSelected = nullptr, std::vector<GameObject*> preferred = {});

// Common anchor points.
inline constexpr Vector2 kCenter{0.5f, 0.5f};
inline constexpr Vector2 kTop{0.5f, 1.0f};
inline constexpr Vector2 kBottom{0.5f, 0.0f};
inline constexpr Vector2 kLeft{0.0f, 0.5f};
inline constexpr Vector2 kRight{1.0f, 0.5f};
inline constexpr Vector2 kTopLeft{0.0f, 1.0f};
inline constexpr Vector2 kTopRight{1.0f, 1.0f};
inline constexpr Vector2 kBottomLeft{0.0f, 0.0f};
inline constexpr Vector2 kBottomRight{1.0f, 0.0f};

}  // namespace engine::ui
