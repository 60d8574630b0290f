// Where the program runs: inside the engine's editor, on Android, on iPhone.
#pragma once

#include "engine/core/application.hpp"

namespace Tarvo::Core {

class RuntimePreprocessors {
public:
    static bool IS_EDITOR() { return engine::Application::isEditor(); }
    static bool IS_ANDROID() { return engine::Application::platform() == engine::RuntimePlatform::Android; }
    static bool IS_IPHONE() { return engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer; }
};

}  // namespace Tarvo::Core
