// Turns SDL's mouse, touch and keyboard events into the engine's queued input, in the
// engine's screen pixels however the window is sized.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/math.hpp"

union SDL_Event;

namespace engine::render {

// Where the engine's screen sits in a window: a rectangle of window units (those of mouse
// events), letterboxed to keep the screen's shape.
struct ScreenMapping {
    Vector2 windowSize{1280, 720};
    Rect viewport{0, 0, 1280, 720};
    Vector2 screenSize{1280, 720};

    // The largest rectangle of the screen's shape centred in the window.
    static ScreenMapping Letterbox(Vector2 windowSize, Vector2 screenSize);
    Vector2 ToScreen(Vector2 windowPoint) const;
};

// The engine key for an SDL key code; None for keys the engine does not know.
KeyCode KeyCodeFromSdl(std::int32_t sdlKey);

class InputBridge {
public:
    void SetMapping(const ScreenMapping& mapping) { mapping_ = mapping; }
    // Queues the engine input an SDL event stands for; false for events that are not input.
    bool Handle(const SDL_Event& event);
    // Lets go of every key and button this bridge holds down (the window lost focus).
    void ReleaseAll();

private:
    void Press(KeyCode key, bool down);
    void Button(int button, bool down);

    ScreenMapping mapping_;
    std::vector<KeyCode> heldKeys_;
    bool heldButtons_[3] = {false, false, false};
    std::optional<std::int64_t> finger_;  // the touch that drives the pointer
};

}  // namespace engine::render
