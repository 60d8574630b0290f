#include "sdk/ads/chartboost/ad_manager_cb.hpp"

#include <string>

#include "engine/core/log.hpp"
#include "sdk/ads/chartboost/banner_ad_delegate.hpp"
#include "sdk/ads/chartboost/interstitial_ad_delegate.hpp"
#include "sdk/ads/chartboost/rewarded_ad_delegate.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Ads::CB {

using platform::chartboost::CBLocation;

void AdManager_CB::Init(TarvoManager& manager) {
    engine::Debug::Log("Init Chartboost");
    Module::Init(manager);
    SetInstance(this);
    InitInterstitialAds();
    InitRewardedAds();
}

void AdManager_CB::InitInterstitial() {
    SetInterstitial(std::make_shared<InterstitialAdDelegate>(CBLocation::Default(), "default")->StartLoading());
}

void AdManager_CB::InitRewarded() {
    SetRewardedAd(std::make_shared<RewardedAdDelegate>(CBLocation::Default(), "default")->StartLoading());
}

void AdManager_CB::InitBanner() { SetBanner(std::make_shared<BannerAdDelegate>(CBLocation::Default(), 1)); }

}  // namespace Tarvo::Ads::CB
