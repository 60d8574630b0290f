// Game controllers through SDL's game controller API: its built-in mappings, those in
// SDL_GAMECONTROLLERCONFIG, and a file of SDL_GameControllerDB's format; any number of
// controllers plugged in and out while the game runs. Each input poll reports their merged
// state to the engine (engine/core/gamepad.hpp). It reads the controllers' state itself
// rather than SDL's event queue, so the window's event loop and it never take each other's events.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/gamepad.hpp"

namespace engine {
class Application;
}

namespace engine::render {

class GamepadBridge {
public:
    // Null (with `error`) when SDL's controller support cannot start. A mappings file that
    // cannot be read is an error line, and the built-in mappings still serve.
    static std::unique_ptr<GamepadBridge> Start(Application& application, const std::filesystem::path& mappingsFile,
                                                std::string& error);
    ~GamepadBridge();
    GamepadBridge(const GamepadBridge&) = delete;
    GamepadBridge& operator=(const GamepadBridge&) = delete;

    // The scripts' controller, an SDL virtual one, plugged in on first use; the engine sees
    // its changes at the next input poll.
    bool SetVirtualButton(GamepadButton button, bool down, std::string& error);
    // Sticks from -1 to 1, triggers from 0 (at rest) to 1.
    bool SetVirtualAxis(GamepadAxis axis, float value, std::string& error);
    bool UnplugVirtual(std::string& error);
    // Rumbles the virtual controller has been asked for.
    int virtualRumbles() const;

    struct State;

private:
    explicit GamepadBridge(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace engine::render
