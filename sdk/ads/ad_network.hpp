// An advertising network adapter: a configuration asset (one per network, listed in the ad
// manager's asset) that builds the network's delegates from configuration entries.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/config_asset.hpp"
#include "sdk/ads/ad_delegate.hpp"
#include "sdk/ads/ad_delegate_metadata.hpp"
#include "sdk/ads/banner_delegate.hpp"

namespace Tarvo::Ads {

class AdManager;

class AdNetwork : public engine::ConfigAsset {
public:
    // Loads the network assets that `list` names (paths under assets/), in order. An entry
    // that is not a path, does not load or is not a network is left out with a logged
    // error naming `listedBy`.
    static std::vector<engine::Ref<AdNetwork>> LoadListed(const nlohmann::json& list, std::string_view listedBy);

    // Called once by the ad manager when the ads module starts.
    virtual void Init(AdManager& manager) = 0;
    // One delegate for an entry whose "network" is networkName; with no entry (no
    // configuration at all) the network's default unit. Network, placement, placement
    // identifier and cache limit come filled in.
    virtual std::shared_ptr<Core::Ads::AdDelegate> CreateInterstitialDelegate(const AdDelegateMetadata* metadata) = 0;
    virtual std::shared_ptr<Core::Ads::AdDelegate> CreateRewardedDelegate(const AdDelegateMetadata* metadata) = 0;
    // Builds the banner delegates, keeps the network's banner in Banner() and returns them.
    virtual std::vector<std::shared_ptr<Core::Ads::BannerDelegate>> CreateBannerDelegates() = 0;

    const std::shared_ptr<Core::Ads::BannerDelegate>& Banner() const { return banner_; }

    // Matched exactly against the entries' "network".
    std::string networkName;

protected:
    // Subclasses read their own fields after calling this.
    void Deserialize(const nlohmann::json& fields) override;
    void SetBanner(std::shared_ptr<Core::Ads::BannerDelegate> banner) { banner_ = std::move(banner); }

    // Set by Init.
    AdManager* adManager = nullptr;

private:
    std::shared_ptr<Core::Ads::BannerDelegate> banner_;
};

}  // namespace Tarvo::Ads
