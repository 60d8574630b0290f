#include "engine/core/system_info.hpp"

#include "engine/core/application.hpp"

namespace engine {

const std::string& SystemInfo::deviceModel() { return Application::device().deviceModel; }
const std::string& SystemInfo::deviceName() { return Application::device().deviceName; }
const std::string& SystemInfo::deviceUniqueIdentifier() { return Application::device().deviceUniqueIdentifier; }
const std::string& SystemInfo::operatingSystem() { return Application::device().operatingSystem; }
int SystemInfo::systemMemorySize() { return Application::device().systemMemorySize; }
int SystemInfo::processorCount() { return Application::device().processorCount; }
const std::string& SystemInfo::processorType() { return Application::device().processorType; }
const std::string& SystemInfo::graphicsDeviceName() { return Application::device().graphicsDeviceName; }
int SystemInfo::graphicsMemorySize() { return Application::device().graphicsMemorySize; }
int SystemInfo::maxTextureSize() { return Application::device().maxTextureSize; }

}  // namespace engine
