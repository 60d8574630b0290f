// What the application knows of the device it runs on: the real host by default, or an
// emulated profile from assets/devices/NAME.json, so every device branch can be reached.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class RuntimePlatform {
    Android,
    IPhonePlayer,
    WindowsPlayer,
    OSXPlayer,
    LinuxPlayer,
    WindowsEditor,
    OSXEditor,
    LinuxEditor
};

std::string_view RuntimePlatformName(RuntimePlatform platform);
std::optional<RuntimePlatform> RuntimePlatformFromName(std::string_view name);

struct DeviceProfile {
    std::string profileName;  // "host" for the real machine
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    std::string deviceModel;
    std::string deviceName;
    std::string deviceUniqueIdentifier;
    std::string operatingSystem;
    int systemMemorySize = 0;  // MB
    int processorCount = 1;
    int screenWidth = 1280;
    int screenHeight = 720;
    std::vector<std::string> installedApps;  // package identifiers, for emulated phones
    std::string appLauncher;                 // the launcher that started the game, for emulated phones
    std::string timezone;                    // IANA time-zone name; empty: the host's
    std::string processorType;
    std::string graphicsDeviceName;  // empty when unknown
    int graphicsMemorySize = 0;      // MB
    int maxTextureSize = 16384;      // pixels
    float screenDpi = 96;
    std::string installerName;               // package of the store that installed the game; empty: none
    std::string systemLanguage = "English";  // a language name, as "English" or "German"
    // "Store", "DeveloperBuild", "Adhoc", "Enterprise", "Editor" or "Unknown".
    std::string installMode = "Unknown";
    bool television = false;  // a TV, driven by a remote instead of touches

    bool isEditor() const;
};

// The real host: model from DMI, name from the host name, identifier from the machine id.
DeviceProfile HostDeviceProfile();
// Reads assets/devices/NAME.json; none (with a logged error) when missing or malformed.
std::optional<DeviceProfile> LoadDeviceProfile(const std::filesystem::path& assetsDirectory, std::string_view name);
// Names of the emulated profiles shipped under assets/devices/.
std::vector<std::string> AvailableDeviceProfiles(const std::filesystem::path& assetsDirectory);

}  // namespace engine
