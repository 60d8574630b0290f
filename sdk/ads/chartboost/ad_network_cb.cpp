/*
 * Builds the network's delegates for the ad manager from optional metadata. The interstitial and
 * rewarded creators share one template and differ only in the delegate type, while the banner
 * takes no metadata.
 */
#include "sdk/ads/chartboost/ad_network_cb.hpp"

#include "sdk/ads/chartboost/banner_ad_delegate.hpp"
#include "sdk/ads/chartboost/interstitial_ad_delegate.hpp"
#include "sdk/ads/chartboost/rewarded_ad_delegate.hpp"

namespace Tarvo::Ads::CB {

using platform::chartboost::CBLocation;

template <class Delegate>
std::shared_ptr<Core::Ads::AdDelegate> AdNetwork_CB::CreateDelegate(const AdDelegateMetadata* metadata) {
    const std::string placement = metadata ? metadata->placement : "default";
    const std::string location = metadata ? metadata->placementId : "Default";
    // The delegate keeps a reference to this location, not a copy, so the location object has to
    // outlive it.
    auto unit = std::make_shared<Delegate>(CBLocation::locationFromName(location), placement);
    unit->cacheLimit = metadata ? metadata->cacheLimit : 99;
    unit->network = networkName;
    return unit;
}

std::shared_ptr<Core::Ads::AdDelegate> AdNetwork_CB::CreateInterstitialDelegate(const AdDelegateMetadata* metadata) {
    return CreateDelegate<InterstitialAdDelegate>(metadata);
}

std::shared_ptr<Core::Ads::AdDelegate> AdNetwork_CB::CreateRewardedDelegate(const AdDelegateMetadata* metadata) {
    return CreateDelegate<RewardedAdDelegate>(metadata);
}

std::vector<std::shared_ptr<Core::Ads::BannerDelegate>> AdNetwork_CB::CreateBannerDelegates() {
    auto banner = std::make_shared<BannerAdDelegate>(CBLocation::Default(), 1);
    // The same object goes to SetBanner and into the returned list, so both refer to one banner.
    SetBanner(banner);
    return {banner};
}

void AdNetwork_CB::Deserialize(const nlohmann::json& fields) {
    AdNetwork::Deserialize(fields);
    // Assigned after the base class has read the asset, so any name taken from the fields is
    // overwritten.
    networkName = kNetworkName;
}

}  // namespace Tarvo::Ads::CB
