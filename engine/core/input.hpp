// Keyboard and pointer state for the current frame. Backends and the driver queue events;
// the frame's input step applies them: a key queued between frames, or by the window's
// input poll at the start of a frame, goes down in that frame.
#pragma once

#include <string_view>

#include "engine/core/math.hpp"

namespace engine {

// Letters follow the named keys so existing values keep their place.
enum class KeyCode {
    None,
    RightArrow,
    LeftArrow,
    UpArrow,
    DownArrow,
    Escape,
    Return,
    Space,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Count
};

// The key's name as scripts write it ("RightArrow"); None for an unknown name.
KeyCode KeyCodeFromName(std::string_view name);
std::string_view KeyCodeName(KeyCode key);

class Input {
public:
    static bool GetKeyDown(KeyCode key);
    static bool GetKey(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // Whether any key is held, or went down this frame: one look before asking key by key.
    static bool anyKey();
    static bool anyKeyDown();
    // Pointer position in screen pixels, origin at the top left.
    static Vector2 mousePosition();
    // Whether a pointer has reported at all (a move or a button); headless runs have none.
    static bool mousePresent();
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);

    // Queued events, applied by the coming input step.
    static void QueueKeyDown(KeyCode key);
    static void QueueKeyUp(KeyCode key);
    // A press that goes down at the coming input step and is released at the one after.
    static void QueueKeyPress(KeyCode key);
    static void QueuePointerMove(Vector2 position);
    static void QueuePointerButton(int button, bool down);
};

}  // namespace engine
