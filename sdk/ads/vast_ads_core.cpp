#include "sdk/ads/vast_ads_core.hpp"

#include "engine/core/app_state.hpp"
#include "sdk/core/module_slot.hpp"
#include "sdk/core/proxy_analytics_core.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/remote/rc_variable.hpp"

// Made on first use: until then no module of this kind exists, and a location passed to
// it would have changed nothing.
struct VastAds_Core::VideoAdsState {
    VideoAdsState() {
        Tarvo::TarvoManager::SetLocationReceiver(Tarvo::TarvoManager::LocationReceiver::VideoAds,
                                                 [](const std::string& location) { RegisterSceneLocation(location); });
    }
    engine::Ref<VastAds_Core> instance;
    Tarvo::RemoteConfiguration::RC_Variable<bool>& showForPeers =
        Tarvo::RemoteConfiguration::RC_Variable<bool>::Get("show_vfrads_for_brightdata_peers");
};

VastAds_Core::VideoAdsState& VastAds_Core::State() { return engine::AppState<VideoAdsState>(); }

VastAds_Core* VastAds_Core::Instance() { return Tarvo::Core::Modules::ModuleSlot<VastAds_Core, VideoAdsState>::Get(); }
void VastAds_Core::SetInstance(VastAds_Core* instance) {
    Tarvo::Core::Modules::ModuleSlot<VastAds_Core, VideoAdsState>::Set(instance);
}
Tarvo::RemoteConfiguration::RC_Variable<bool>& VastAds_Core::show_vfrads_for_brightdata_peers() {
    return State().showForPeers;
}

void VastAds_Core::RegisterSceneLocation(const std::optional<std::string>& location) {
    auto* instance = Instance();
    // The location is not kept when there is no module; ResumeAds can fetch it from the manager
    // later.
    if (!instance) return;
    // Recorded before the gate is asked, so it is the last location passed on, not a sign that an
    // ad is showing.
    instance->currentLocation = location;
    if (location && CanShowAds(*location))
        instance->ShowAd(*location);
    else
        instance->CloseAd();
}

void VastAds_Core::ResumeAds() { RegisterSceneLocation(Tarvo::TarvoManager::CurrentSceneLocation()); }

bool VastAds_Core::ShouldDisablePromos(const std::string& location) {
    auto* instance = Instance();
    // The gate runs first, so the module is asked about its view only where an ad may be shown.
    return instance && CanShowAds(location) && instance->IsSingleViewOnScreen(location);
}

// The remote switch is read at every registration: it may arrive after the first one.
bool VastAds_Core::CanShowAds(const std::string& location) {
    // The switch is consulted only for an active peer; for other players it has no effect.
    if (Tarvo::Core::Modules::ProxyAnalytics_Core::IsActivePeer() && !show_vfrads_for_brightdata_peers().Value(true))
        return false;
    if (!Tarvo::TarvoManager::IsTV()) return false;
    auto* instance = Instance();
    if (!instance || !instance->isEnabled) return false;
    return instance->IsAdAvailable(location);
}
