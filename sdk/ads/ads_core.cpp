#include "sdk/ads/ads_core.hpp"

#include <optional>

#include "engine/core/log.hpp"
#include "sdk/ads/vast_ads_core.hpp"

namespace Tarvo::Core::Modules {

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
