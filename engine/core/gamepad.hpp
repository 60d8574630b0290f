// Game controllers as a frame sees them: every connected one merged into one pad, so a
// player may pick up any of them. The window layer reports each frame's state at its input
// poll (engine/render/gamepad_bridge.hpp); a run without it sees no controller at all.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/event.hpp"

namespace engine {

// SDL's game controller layout, in its order.
enum class GamepadButton {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DPadUp,
    DPadDown,
    DPadLeft,
    DPadRight,
    Count
};
enum class GamepadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
// Where the d-pad or the left stick points.
enum class GamepadDirection { Up, Down, Left, Right, Count };

// Names as scripts write them ("A", "DPadUp", "LeftX"); Count for an unknown name.
GamepadButton GamepadButtonFromName(std::string_view name);
std::string_view GamepadButtonName(GamepadButton button);
GamepadAxis GamepadAxisFromName(std::string_view name);
std::string_view GamepadAxisName(GamepadAxis axis);

struct GamepadSnapshot {
    std::array<bool, static_cast<int>(GamepadButton::Count)> buttons{};
    // Sticks from -1 to 1, right and down positive; triggers from 0 to 1.
    std::array<float, static_cast<int>(GamepadAxis::Count)> axes{};
};

class Gamepad {
public:
    static bool GetButtonDown(GamepadButton button);
    static bool GetButton(GamepadButton button);
    static bool GetButtonUp(GamepadButton button);
    static float GetAxis(GamepadAxis axis);
    // The d-pad, or the left stick pushed past half way.
    static bool GetDirection(GamepadDirection direction);
    static bool GetDirectionDown(GamepadDirection direction);
    static bool anyButton();

    static int connectedCount();
    // The newest connected controller's name; empty with none.
    static const std::string& connectedName();
    // Whether the player's last press came from a controller rather than a key or the
    // pointer: the key hints follow it.
    static bool lastInputFromGamepad();
    // Raised at the input poll when a controller goes away.
    static Event<>& disconnected();
    // A short rumble on every connected controller that can (0 to 1, milliseconds).
    static void Rumble(float strength, int milliseconds);

    // For the window layer, on the main thread at the input poll.
    static void ReportFrame(const GamepadSnapshot& state);
    static void ReportConnected(int count, std::string newestName);
    static void ReportDisconnected(int count, std::string newestName);
    static void SetRumbleHandler(std::function<void(float strength, int milliseconds)> handler);
    // The keyboard or pointer was used: the hints go back to keys.
    static void ReportOtherInput();
    // Controller support stopped: no controller, nothing held.
    static void ReportStopped();
};

}  // namespace engine
