/*
 * Turns SDL events into calls on Input's queue. Handle picks the path by event type: keys pass
 * through KeyCodeFromSdl and Press, while mouse and finger events pass through ToScreen and then
 * Button. Press and Button compare with the held state first, so a repeated down or an unmatched
 * up queues nothing. Handle uses whatever mapping was set last, so SetMapping has to follow each
 * change of window or screen size.
 */
#include "engine/render/input_bridge.hpp"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>

namespace engine::render {

ScreenMapping ScreenMapping::Letterbox(Vector2 windowSize, Vector2 screenSize) {
    ScreenMapping mapping;
    mapping.windowSize = windowSize;
    mapping.screenSize = screenSize;
    // A zero size would divide by zero below. The viewport then simply covers the window, and
    // ToScreen has its own guard for an empty viewport.
    if (windowSize.x <= 0 || windowSize.y <= 0 || screenSize.x <= 0 || screenSize.y <= 0) {
        mapping.viewport = {0, 0, windowSize.x, windowSize.y};
        return mapping;
    }
    // The smaller ratio lets both sides fit. A 1280x720 screen in a 1000x1000 window gives
    // min(0.78125, 1.39), so the viewport is 1000x562.5 and starts at y 218.75.
    const float scale = std::min(windowSize.x / screenSize.x, windowSize.y / screenSize.y);
    const float width = screenSize.x * scale, height = screenSize.y * scale;
    mapping.viewport = {(windowSize.x - width) / 2, (windowSize.y - height) / 2, width, height};
    return mapping;
}

Vector2 ScreenMapping::ToScreen(Vector2 point) const {
    if (viewport.width <= 0 || viewport.height <= 0) return point;
    // With that 1000x1000 window, the point (500, 500) becomes (640, 360). Nothing is clamped: a
    // point on a letterbox bar gives a coordinate below zero or beyond the screen's size.
    return {(point.x - viewport.x) * screenSize.x / viewport.width,
            (point.y - viewport.y) * screenSize.y / viewport.height};
}

KeyCode KeyCodeFromSdl(std::int32_t sdlKey) {
    // SDL's letter codes are consecutive, and the sum relies on KeyCode's letters being
    // consecutive too: SDLK_c gives A + 2.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (sdlKey - SDLK_a));
    switch (sdlKey) {
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        // A remote's or a phone's back button is the engine's Escape, as on Android.
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return KeyCode::Escape;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
        case SDLK_SELECT:
            return KeyCode::Return;
        case SDLK_SPACE:
            return KeyCode::Space;
        default:
            return KeyCode::None;
    }
}

void InputBridge::Press(KeyCode key, bool down) {
    const auto it = std::find(heldKeys_.begin(), heldKeys_.end(), key);
    if (down) {
        if (it != heldKeys_.end()) return;  // auto-repeat
        heldKeys_.push_back(key);
        Input::QueueKeyDown(key);
    } else {
        if (it == heldKeys_.end()) return;
        heldKeys_.erase(it);
        Input::QueueKeyUp(key);
    }
}

void InputBridge::Button(int button, bool down) {
    if (button < 0 || button > 2 || heldButtons_[button] == down) return;
    heldButtons_[button] = down;
    Input::QueuePointerButton(button, down);
}

bool InputBridge::Handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const KeyCode key = KeyCodeFromSdl(event.key.keysym.sym);
            // A key without an engine code is still reported as handled, though nothing is queued.
            if (key == KeyCode::None) return true;
            Press(key, event.type == SDL_KEYDOWN);
            return true;
        }
        case SDL_MOUSEMOTION:
            // Touches arrive as finger events; SDL's mouse copies of them are skipped.
            if (event.motion.which == SDL_TOUCH_MOUSEID) return true;
            Input::QueuePointerMove(
                mapping_.ToScreen({static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)}));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) return true;
            const int button = event.button.button == SDL_BUTTON_LEFT     ? 0
                               : event.button.button == SDL_BUTTON_RIGHT  ? 1
                               : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                          : -1;
            if (button < 0) return true;
            // The move goes first, so the press or release lands where the click happened and not
            // at the last motion's position.
            Input::QueuePointerMove(
                mapping_.ToScreen({static_cast<float>(event.button.x), static_cast<float>(event.button.y)}));
            Button(button, event.type == SDL_MOUSEBUTTONDOWN);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const std::int64_t id = event.tfinger.fingerId;
            // Later fingers are ignored while the first is down. One still resting when the first
            // lifts does not take over, because only a new finger-down event can claim the
            // pointer.
            if (event.type == SDL_FINGERDOWN && !finger_) finger_ = id;
            if (!finger_ || *finger_ != id) return true;  // one pointer: the first finger down
            // Finger positions are fractions of the window.
            const Vector2 point{event.tfinger.x * mapping_.windowSize.x, event.tfinger.y * mapping_.windowSize.y};
            Input::QueuePointerMove(mapping_.ToScreen(point));
            if (event.type == SDL_FINGERDOWN) Button(0, true);
            if (event.type == SDL_FINGERUP) {
                Button(0, false);
                finger_.reset();
            }
            return true;
        }
        case SDL_WINDOWEVENT:
            // A pointer that left the window hovers nothing; a held button keeps its press.
            if (event.window.event != SDL_WINDOWEVENT_LEAVE || heldButtons_[0]) return false;
            // This position skips ToScreen because it is already in screen pixels, just outside
            // the screen.
            Input::QueuePointerMove({-1, -1});
            return true;
        default:
            return false;
    }
}

// Each Press call erases the key it releases, so the loop ends with an empty list. Forgetting the
// finger makes its remaining motion and up events do nothing until a finger goes down anew.
void InputBridge::ReleaseAll() {
    while (!heldKeys_.empty()) Press(heldKeys_.back(), false);
    for (int button = 0; button < 3; ++button) Button(button, false);
    finger_.reset();
}

}  // namespace engine::render
