#include "engine/core/input.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/core/app_state.hpp"
#include "engine/core/gamepad.hpp"
#include "engine/core/input_internal.hpp"

namespace engine {
namespace {

// Indexed by the value of KeyCode, so both lists must keep the same order. A missing name would
// still compile and leave an empty entry at the end.
constexpr std::array<std::string_view, static_cast<int>(KeyCode::Count)> kKeyNames{
    "None", "RightArrow", "LeftArrow", "UpArrow", "DownArrow", "Escape", "Return", "Space", "A", "B", "C", "D",
    "E",    "F",          "G",         "H",       "I",         "J",      "K",      "L",     "M", "N", "O", "P",
    "Q",    "R",          "S",         "T",       "U",         "V",      "W",      "X",     "Y", "Z"};
constexpr int kButtons = 3;

struct QueuedEvent {
    enum class Kind { KeyDown, KeyUp, PointerMove, PointerButton } kind;
    KeyCode key = KeyCode::None;
    Vector2 position;
    int button = 0;
    bool down = false;
};

struct InputState {
    std::array<bool, static_cast<int>(KeyCode::Count)> held{}, down{}, up{};
    // Equals the number of true entries in `held`, which lets anyKey answer without a scan; change
    // the two together.
    int heldCount = 0;
    bool anyDown = false;
    std::array<bool, kButtons> buttonHeld{}, buttonDown{}, buttonUp{};
    Vector2 pointer;
    bool pointerPresent = false;
    std::vector<QueuedEvent> queue, deferred;
};

InputState& State() { return AppState<InputState>(); }

// The result indexes the key arrays unchecked, so `key` must be a real key below Count.
int Index(KeyCode key) { return static_cast<int>(key); }

}  // namespace

// Matches the exact spelling, including case. The search skips index 0, as None is the answer for
// no match anyway.
KeyCode KeyCodeFromName(std::string_view name) {
    for (int i = 1; i < static_cast<int>(KeyCode::Count); ++i)
        if (kKeyNames[static_cast<std::size_t>(i)] == name) return static_cast<KeyCode>(i);
    return KeyCode::None;
}

std::string_view KeyCodeName(KeyCode key) { return kKeyNames[static_cast<std::size_t>(Index(key))]; }

bool Input::GetKeyDown(KeyCode key) { return State().down[static_cast<std::size_t>(Index(key))]; }
bool Input::GetKey(KeyCode key) { return State().held[static_cast<std::size_t>(Index(key))]; }
bool Input::GetKeyUp(KeyCode key) { return State().up[static_cast<std::size_t>(Index(key))]; }
bool Input::anyKey() { return State().heldCount > 0; }
bool Input::anyKeyDown() { return State().anyDown; }
Vector2 Input::mousePosition() { return State().pointer; }
bool Input::mousePresent() { return State().pointerPresent; }

// Other button numbers read as not pressed, and their queued events are dropped.
static bool ValidButton(int button) { return button >= 0 && button < kButtons; }
bool Input::GetMouseButtonDown(int b) { return ValidButton(b) && State().buttonDown[static_cast<std::size_t>(b)]; }
bool Input::GetMouseButton(int b) { return ValidButton(b) && State().buttonHeld[static_cast<std::size_t>(b)]; }
bool Input::GetMouseButtonUp(int b) { return ValidButton(b) && State().buttonUp[static_cast<std::size_t>(b)]; }

void Input::QueueKeyDown(KeyCode key) { State().queue.push_back({QueuedEvent::Kind::KeyDown, key, {}, 0, true}); }
void Input::QueueKeyUp(KeyCode key) { State().queue.push_back({QueuedEvent::Kind::KeyUp, key, {}, 0, false}); }
// The release goes to the deferred list so that the key stays held for a whole step. In the same
// queue, both would apply at once and GetKey would never see the press.
void Input::QueueKeyPress(KeyCode key) {
    QueueKeyDown(key);
    State().deferred.push_back({QueuedEvent::Kind::KeyUp, key, {}, 0, false});
}
void Input::QueuePointerMove(Vector2 position) {
    State().queue.push_back({QueuedEvent::Kind::PointerMove, KeyCode::None, position, 0, false});
}
void Input::QueuePointerButton(int button, bool down) {
    State().queue.push_back({QueuedEvent::Kind::PointerButton, KeyCode::None, {}, button, down});
}

void detail::ApplyQueuedInput() {
    auto& s = State();
    s.down.fill(false);
    s.up.fill(false);
    s.anyDown = false;
    s.buttonDown.fill(false);
    s.buttonUp.fill(false);
    for (const auto& event : s.queue) {
        const auto key = static_cast<std::size_t>(Index(event.key));
        switch (event.kind) {
            case QueuedEvent::Kind::KeyDown:
                if (!s.held[key]) {
                    s.down[key] = s.anyDown = true;
                    ++s.heldCount;
                }
                s.held[key] = true;
                break;
            case QueuedEvent::Kind::KeyUp:
                if (s.held[key]) {
                    s.up[key] = true;
                    --s.heldCount;
                }
                s.held[key] = false;
                break;
            case QueuedEvent::Kind::PointerMove:
                s.pointer = event.position;
                s.pointerPresent = true;
                break;
            case QueuedEvent::Kind::PointerButton:
                if (!ValidButton(event.button)) break;
                s.pointerPresent = true;
                if (event.down && !s.buttonHeld[static_cast<std::size_t>(event.button)])
                    s.buttonDown[static_cast<std::size_t>(event.button)] = true;
                if (!event.down && s.buttonHeld[static_cast<std::size_t>(event.button)])
                    s.buttonUp[static_cast<std::size_t>(event.button)] = true;
                s.buttonHeld[static_cast<std::size_t>(event.button)] = event.down;
                break;
        }
    }
    s.queue.clear();
    s.queue.swap(s.deferred);  // releases of this frame's presses arrive next frame
    if (s.anyDown || std::find(s.buttonDown.begin(), s.buttonDown.end(), true) != s.buttonDown.end())
        Gamepad::ReportOtherInput();
}

}  // namespace engine
