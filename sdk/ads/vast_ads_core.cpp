#include "sdk/ads/vast_ads_core.hpp"

#include "engine/core/app_state.hpp"
#include "sdk/core/tarvo_manager.hpp"

// Made on first use: until then no module of this kind exists, and a location passed to
// it would have changed nothing.
struct VastAds_Core::VideoAdsState {
    VideoAdsState() {
        Tarvo::TarvoManager::SetLocationReceiver(Tarvo::TarvoManager::LocationReceiver::VideoAds,
                                                 [](const std::string& location) { RegisterSceneLocation(location); });
    }
    engine::Ref<VastAds_Core> instance;
};

VastAds_Core::VideoAdsState& VastAds_Core::State() { return engine::AppState<VideoAdsState>(); }

VastAds_Core* VastAds_Core::Instance() { return State().instance.Get(); }
void VastAds_Core::SetInstance(VastAds_Core* instance) { State().instance.Reset(instance); }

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
