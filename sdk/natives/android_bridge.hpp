// The SDK's entry point to Android device services of the maker's native library, reached
// through the Java bridge. Every failure is logged and answered with a neutral result.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {
class Component;
}

namespace Tarvo::Core::Natives::Android {

class AndroidBridge {
public:
    static constexpr const char* kClassName = "com.tarvo.android.Tarvo_AndroidBridge";

    // Package identifiers of the installed applications; none (not an empty list) when the
    // native call fails, as it does off Android.
    static std::optional<std::vector<std::string>> GetListOfInstalledApps();
    // False when the call fails.
    static bool IsAppInstalled(const std::string& packageId);
    static void LaunchApp(const std::string& packageName);
    static void OpenUrl(const std::string& url);
    // The device's time-zone identifier; "" when the call fails.
    static std::string GetTimeZone();
    // False when the call fails; that failure goes to standard error, not the engine log.
    static bool IsInternetConnected();
    // The launcher that started the game; "" when the call fails.
    static std::string GetAppLauncher();
    static void scheduleNotification(const std::string& config);

    // Publishes "AndroidBridge.GetTimeZone", whose answer "AndroidBridge.TimeZone" shows.
    static void RegisterWithInspector(engine::Component& owner);
};

}  // namespace Tarvo::Core::Natives::Android
