#include "sdk/ads/vast_ads_core.hpp"

#include "sdk/core/tarvo_manager.hpp"

void VastAds_Core::RegisterSceneLocation(const std::optional<std::string>& location) {
    auto* instance = Instance();
    if (!instance) return;
    instance->currentLocation = location;
    if (location && CanShowAds(*location))
        instance->ShowAd(*location);
    else
        instance->CloseAd();
}

void VastAds_Core::ResumeAds() { RegisterSceneLocation(Tarvo::TarvoManager::CurrentSceneLocation()); }

bool VastAds_Core::ShouldDisablePromos(const std::string& location) {
    auto* instance = Instance();
    return instance && CanShowAds(location) && instance->IsSingleViewOnScreen(location);
}

// The proxy-network peer condition joins this gate with the peer module.
bool VastAds_Core::CanShowAds(const std::string& location) {
    if (!Tarvo::TarvoManager::IsTV()) return false;
    auto* instance = Instance();
    if (!instance || !instance->isEnabled) return false;
    return instance->IsAdAvailable(location);
}
