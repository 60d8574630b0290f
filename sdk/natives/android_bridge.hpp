// The SDK's entry point to Android device services of the maker's native library, reached
// through the Java bridge. Every failure is logged and answered with a neutral result.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Tarvo::Core::Natives::Android {

class AndroidBridge {
public:
    static constexpr const char* kClassName = "com.tarvo.android.Tarvo_AndroidBridge";

    // Package identifiers of the installed applications; none (not an empty list) when the
    // native call fails, as it does off Android.
    static std::optional<std::vector<std::string>> GetListOfInstalledApps();
};

}  // namespace Tarvo::Core::Natives::Android
