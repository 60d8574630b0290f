#include "sdk/ads/ads_core.hpp"

#include <optional>

#include "engine/core/app_state.hpp"
#include "engine/core/log.hpp"
#include "sdk/ads/vast_ads_core.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Core::Modules {

// Made on first use; the manager passes locations here from then on.
struct Ads_Core::AdsState {
    AdsState() {
        TarvoManager::SetLocationReceiver(TarvoManager::LocationReceiver::Ads,
                                          [](const std::string& location) { RegisterSceneLocation(location); });
    }
    engine::Ref<Ads_Core> instance;
    BoolDelegate canShowInterstitial;
    BoolDelegate canShowBanner;
    bool levelStartedOnce = false;
    bool isFirstLaunch = false;
};

Ads_Core::AdsState& Ads_Core::State() { return engine::AppState<AdsState>(); }

Ads_Core* Ads_Core::Instance() { return State().instance.Get(); }
void Ads_Core::SetInstance(Ads_Core* instance) { State().instance.Reset(instance); }

const Ads_Core::BoolDelegate& Ads_Core::CanShowInterstitialAd_Delegate() { return State().canShowInterstitial; }
void Ads_Core::SetCanShowInterstitialAd_Delegate(BoolDelegate veto) { State().canShowInterstitial = std::move(veto); }
const Ads_Core::BoolDelegate& Ads_Core::CanShowBannerAd_Delegate() { return State().canShowBanner; }
void Ads_Core::SetCanShowBannerAd_Delegate(BoolDelegate veto) { State().canShowBanner = std::move(veto); }
bool Ads_Core::LevelStartedOnce() { return State().levelStartedOnce; }
void Ads_Core::SetLevelStartedOnce(bool started) { State().levelStartedOnce = started; }
bool Ads_Core::IsFirstLaunch() { return State().isFirstLaunch; }
void Ads_Core::SetIsFirstLaunch(bool firstLaunch) { State().isFirstLaunch = firstLaunch; }

// No ad unit exists yet, so every interstitial request is refused the way the show rules
// refuse one without a published unit: logged, and the caller carries on at once.
void Ads_Core::ShowInterstitial(std::function<void()> afterAd) {
    engine::Debug::LogError("Ads module not initialized yet");
    if (afterAd) afterAd();
}

void Ads_Core::ShowRewarded(std::function<void(bool)> afterAd) {
    VastAds_Core::RegisterSceneLocation(std::nullopt);
    if (afterAd) afterAd(false);
}

// Banners follow scene locations once banner units exist; without one nothing changes.
void Ads_Core::RegisterSceneLocation(const std::string& /*location*/) {}

}  // namespace Tarvo::Core::Modules
