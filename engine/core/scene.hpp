// Scenes registered by name with a builder. A load takes effect at the end of the frame
// (the last request of a frame wins) and destroys every object not kept across loads.
// An asynchronous load with activation held back stops its progress at 0.9.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/async_operation.hpp"
#include "engine/core/event.hpp"

namespace engine {

class SceneManager {
public:
    // `build` creates the scene's objects; components made there wake once it returns.
    static void RegisterScene(std::string name, std::function<void()> build);
    static bool HasScene(std::string_view name);
    // Registered scene names, in registration order.
    static std::vector<std::string> SceneNames();
    static void LoadScene(std::string_view name);
    // Loads over several frames; the switch happens once activation is allowed.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
    static const std::string& ActiveSceneName();
    // Raised after a scene has been built and its components have woken.
    static Event<const std::string&>& sceneLoaded();
};

}  // namespace engine
