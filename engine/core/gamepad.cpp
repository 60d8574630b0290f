#include "engine/core/gamepad.hpp"

#include <algorithm>
#include <cstddef>

namespace engine {

namespace {

constexpr std::array<std::string_view, static_cast<int>(GamepadButton::Count)> kButtonNames{
    "A",         "B",          "X",            "Y",             "Back",   "Guide",    "Start",    "LeftStick",
    "RightStick", "LeftShoulder", "RightShoulder", "DPadUp", "DPadDown", "DPadLeft", "DPadRight"};
constexpr std::array<std::string_view, static_cast<int>(GamepadAxis::Count)> kAxisNames{
    "LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};
constexpr float kStickPushed = 0.5f;
constexpr std::size_t kDirections = static_cast<std::size_t>(GamepadDirection::Count);

struct GamepadState {
    GamepadSnapshot now, before;
    std::array<bool, kDirections> direction{}, directionBefore{};
    int connected = 0;
    std::string newestName;
    bool lastFromGamepad = false;
    std::function<void(float, int)> rumble;
};

GamepadState& State() {
    static GamepadState state;
    return state;
}

std::size_t Index(GamepadButton button) { return static_cast<std::size_t>(button); }

std::array<bool, kDirections> Directions(const GamepadSnapshot& pad) {
    const float x = pad.axes[static_cast<std::size_t>(GamepadAxis::LeftX)];
    const float y = pad.axes[static_cast<std::size_t>(GamepadAxis::LeftY)];
    return {pad.buttons[Index(GamepadButton::DPadUp)] || y <= -kStickPushed,
            pad.buttons[Index(GamepadButton::DPadDown)] || y >= kStickPushed,
            pad.buttons[Index(GamepadButton::DPadLeft)] || x <= -kStickPushed,
            pad.buttons[Index(GamepadButton::DPadRight)] || x >= kStickPushed};
}

template <std::size_t N>
bool AnyNewlyOn(const std::array<bool, N>& now, const std::array<bool, N>& before) {
    for (std::size_t i = 0; i < N; ++i)
        if (now[i] && !before[i]) return true;
    return false;
}

}  // namespace

GamepadButton GamepadButtonFromName(std::string_view name) {
    const auto* found = std::find(kButtonNames.begin(), kButtonNames.end(), name);
    return static_cast<GamepadButton>(found - kButtonNames.begin());
}
std::string_view GamepadButtonName(GamepadButton button) { return kButtonNames.at(Index(button)); }
GamepadAxis GamepadAxisFromName(std::string_view name) {
    const auto* found = std::find(kAxisNames.begin(), kAxisNames.end(), name);
    return static_cast<GamepadAxis>(found - kAxisNames.begin());
}
std::string_view GamepadAxisName(GamepadAxis axis) { return kAxisNames.at(static_cast<std::size_t>(axis)); }

bool Gamepad::GetButtonDown(GamepadButton b) { return State().now.buttons[Index(b)] && !State().before.buttons[Index(b)]; }
bool Gamepad::GetButton(GamepadButton b) { return State().now.buttons[Index(b)]; }
bool Gamepad::GetButtonUp(GamepadButton b) { return !State().now.buttons[Index(b)] && State().before.buttons[Index(b)]; }
float Gamepad::GetAxis(GamepadAxis axis) { return State().now.axes[static_cast<std::size_t>(axis)]; }
bool Gamepad::GetDirection(GamepadDirection d) { return State().direction[static_cast<std::size_t>(d)]; }
bool Gamepad::GetDirectionDown(GamepadDirection d) {
    const auto i = static_cast<std::size_t>(d);
    return State().direction[i] && !State().directionBefore[i];
}
bool Gamepad::anyButton() {
    const auto& s = State();
    return std::find(s.now.buttons.begin(), s.now.buttons.end(), true) != s.now.buttons.end() ||
           std::find(s.direction.begin(), s.direction.end(), true) != s.direction.end();
}

int Gamepad::connectedCount() { return State().connected; }
const std::string& Gamepad::connectedName() { return State().newestName; }
bool Gamepad::lastInputFromGamepad() { return State().lastFromGamepad; }

Event<>& Gamepad::disconnected() {
    static Event<> event;
    return event;
}

void Gamepad::Rumble(float strength, int milliseconds) {
    if (State().rumble && State().connected > 0) State().rumble(std::clamp(strength, 0.0f, 1.0f), milliseconds);
}

void Gamepad::ReportFrame(const GamepadSnapshot& state) {
    auto& s = State();
    s.before = s.now;
    s.directionBefore = s.direction;
    s.now = state;
    s.direction = Directions(state);
    if (AnyNewlyOn(s.now.buttons, s.before.buttons) || AnyNewlyOn(s.direction, s.directionBefore))
        s.lastFromGamepad = true;
}

void Gamepad::ReportConnected(int count, std::string newestName) {
    State().connected = count;
    State().newestName = std::move(newestName);
}

void Gamepad::ReportDisconnected(int count, std::string newestName) {
    ReportConnected(count, std::move(newestName));
    disconnected().Raise();
}

void Gamepad::SetRumbleHandler(std::function<void(float, int)> handler) { State().rumble = std::move(handler); }

void Gamepad::ReportOtherInput() { State().lastFromGamepad = false; }

void Gamepad::ReportStopped() { State() = GamepadState{}; }

}  // namespace engine
