// The advertising network's adapter asset: builds its interstitial, rewarded and banner
// delegates for the ad manager. Its network name is always "chartboost".
#pragma once

#include "sdk/ads/ad_network.hpp"

namespace Tarvo::Ads::CB {

class AdNetwork_CB final : public AdNetwork {
public:
    static constexpr const char* kNetworkName = "chartboost";

    AdNetwork_CB() { networkName = kNetworkName; }
    std::string_view TypeName() const override { return "AdNetwork_CB"; }

    // Keeps the manager; the network's object is made by the first load.
    void Init(AdManager& manager) override { adManager = &manager; }
    // Without an entry: placement "default", location "Default", cache limit 99.
    std::shared_ptr<Core::Ads::AdDelegate> CreateInterstitialDelegate(const AdDelegateMetadata* metadata) override;
    std::shared_ptr<Core::Ads::AdDelegate> CreateRewardedDelegate(const AdDelegateMetadata* metadata) override;
    // One inert banner at the default location.
    std::vector<std::shared_ptr<Core::Ads::BannerDelegate>> CreateBannerDelegates() override;

    AdManager* manager() const { return adManager; }

protected:
    // Whatever the asset says, the name stays "chartboost".
    void Deserialize(const nlohmann::json& fields) override;

private:
    template <class Delegate>
    std::shared_ptr<Core::Ads::AdDelegate> CreateDelegate(const AdDelegateMetadata* metadata);
};

}  // namespace Tarvo::Ads::CB
