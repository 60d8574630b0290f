#include "game/game_setup.hpp"

#include "game/front_end_scenes.hpp"
#include "game/level_scenes.hpp"
#include "platform/android/native_library.hpp"
#include "sdk/ads/chartboost/chartboost_content.hpp"
#include "sdk/core/sdk_setup.hpp"

void RegisterGameContent() {
    // The native library ships with the game and answers only on Android devices.
    platform::android::InstallNativeLibrary();
    Tarvo::RegisterSdkContent();
    Tarvo::Ads::CB::RegisterChartboostContent();
    RegisterFrontEndScenes();
    RegisterLevelScenes();
}

const char* FirstSceneName() { return "Video"; }
