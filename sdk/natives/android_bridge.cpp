#include "sdk/natives/android_bridge.hpp"

#include "engine/core/log.hpp"

namespace Tarvo::Core::Natives::Android {

// The Java bridge serves no classes yet, so opening the native class fails everywhere,
// exactly as it does off a phone.
std::optional<std::vector<std::string>> AndroidBridge::GetListOfInstalledApps() {
    engine::Debug::LogError(std::string("AndroidBridge >> a_getListOfInstalledApps failed: "
                                        "java.lang.ClassNotFoundException: ") +
                            kClassName);
    return std::nullopt;
}

}  // namespace Tarvo::Core::Natives::Android
