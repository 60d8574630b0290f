// The running application's device, as game and SDK code read it: the real host or the
// emulated profile it was started with.
#pragma once

#include <string>

namespace engine {

class SystemInfo {
public:
    static const std::string& deviceModel();
    static const std::string& deviceName();
    static const std::string& deviceUniqueIdentifier();
    static const std::string& operatingSystem();
    static int systemMemorySize();
    static int processorCount();
    static const std::string& processorType();
    static const std::string& graphicsDeviceName();
    static int graphicsMemorySize();
    static int maxTextureSize();
};

}  // namespace engine
