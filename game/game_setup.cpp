#include "game/game_setup.hpp"

#include "game/front_end_scenes.hpp"
#include "game/level_scenes.hpp"
#include "platform/android/native_library.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/data/internet_connectivity.hpp"

void RegisterGameContent() {
    // The native library ships with the game and answers only on Android devices.
    // Its connectivity answer is the SDK probe's last result, as the device's would be.
    platform::android::InstallNativeLibrary(
        {.internetConnected = [] { return Tarvo::Core::Utils::InternetConnectivity::IsConnected(); }});
    Tarvo::RegisterSdkContent();
    RegisterFrontEndScenes();
    RegisterLevelScenes();
}

const char* FirstSceneName() { return "Video"; }
