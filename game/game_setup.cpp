#include "game/game_setup.hpp"

#include "game/front_end_scenes.hpp"
#include "game/level_scenes.hpp"
#include "platform/android/native_library.hpp"
#include "sdk/ads/ads_core.hpp"
#include "sdk/ads/chartboost/chartboost_content.hpp"
#include "sdk/ads/mediation/mediation_content.hpp"
#include "sdk/analytics/manager/analytics_manager.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/data/internet_connectivity.hpp"

void RegisterGameContent() {
    // The native library ships with the game and answers only on Android devices.
    // Its connectivity answer is the SDK probe's last result, as the device's would be.
    platform::android::InstallNativeLibrary(
        {.internetConnected = [] { return Tarvo::Core::Utils::InternetConnectivity::IsConnected(); }});
    Tarvo::RegisterSdkContent();
    Tarvo::Ads::CB::RegisterChartboostContent();
    Tarvo::Ads::RegisterMediationContent();
    Tarvo::Analytics::RegisterAnalyticsManagerContent();
    // The SDK core knows no advertising and no native library; the game publishes the ads
    // module's entry points (whether or not a concrete ads module runs) and the library's
    // player-side controls on the manager.
    Tarvo::TarvoManager::started().Subscribe([](bool /*firstLaunch*/) {
        if (auto* manager = Tarvo::TarvoManager::Instance()) {
            Tarvo::Core::Modules::Ads_Core::RegisterWithInspector(*manager);
            platform::android::RegisterWithInspector(*manager);
        }
    });
    RegisterFrontEndScenes();
    RegisterLevelScenes();
}

const char* FirstSceneName() { return "Video"; }
