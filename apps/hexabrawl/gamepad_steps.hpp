// The game's controllers: SDL's controller support, started with a window or at a script's
// first pad step, and the script steps that play a virtual controller:
//   pad BUTTON [FRAMES]       press a button for one frame, or hold it while FRAMES run
//   pad-axis AXIS VALUE [FRAMES]  move a stick (-1 to 1) or a trigger (0 to 1) and leave it,
//                             or hold it while FRAMES run and let it go back to rest
//   pad-unplug                pull the virtual controller out
#pragma once

#include <filesystem>
#include <memory>

#include "engine/render/gamepad_bridge.hpp"

namespace engine {
class Application;
class Driver;
}  // namespace engine

class GamepadSupport {
public:
    GamepadSupport(engine::Application& application, std::filesystem::path mappingsFile);
    ~GamepadSupport();
    // A window's run plays with real controllers; an error line when SDL cannot.
    void Start();
    void AddSteps(engine::Driver& driver);

private:
    engine::render::GamepadBridge* Bridge(std::string& error);

    engine::Application& application_;
    std::filesystem::path mappingsFile_;
    std::unique_ptr<engine::render::GamepadBridge> bridge_;
};
