/*
 * Starts an ads module that runs on this network alone. Init publishes the module and its
 * inspector fields, then passes through the inherited gates, which call back into InitInterstitial
 * and InitRewarded; each creates a unit whose load loop is started before the unit is published.
 */
#include "sdk/ads/chartboost/ad_manager_cb.hpp"

#include <string>

#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "sdk/ads/chartboost/banner_ad_delegate.hpp"
#include "sdk/ads/chartboost/interstitial_ad_delegate.hpp"
#include "sdk/ads/chartboost/rewarded_ad_delegate.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Ads::CB {
namespace {

using Core::Ads::AdDelegate;
using Core::Ads::AdDelegateState;
using platform::chartboost::CBLocation;

// A null unit gives "(none)", and a value outside the four named states falls through the switch
// to its number, so 9 would read "9".
std::string StateName(const std::shared_ptr<AdDelegate>& unit) {
    if (!unit) return "(none)";
    switch (unit->State()) {
        case AdDelegateState::Free:
            return "Free";
        case AdDelegateState::Loading:
            return "Loading";
        case AdDelegateState::Loaded:
            return "Loaded";
        case AdDelegateState::Showing:
            return "Showing";
    }
    return std::to_string(static_cast<int>(unit->State()));
}

}  // namespace

void AdManager_CB::Init(TarvoManager& manager) {
    engine::Debug::Log("Init Chartboost");
    Module::Init(manager);
    // Must come before the two gates below, because they build their units on Instance.
    SetInstance(this);
    // The lambdas look the units up each time they are asked, so registering before the units
    // exist is fine: the fields read "(none)" until then.
    engine::Inspector::Register(manager, "Ads_Core")
        .Field("InterstitialState", "The interstitial unit's state", [] { return StateName(Interstitial()); })
        .Field("RewardedState", "The rewarded video unit's state", [] { return StateName(RewardedAd()); });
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
