// An ads module that uses the advertising network alone: one interstitial and one rewarded
// video at the network's default location, each with its own load loop, and no backend
// configuration or waterfall.
#pragma once

#include "sdk/ads/ads_core.hpp"

namespace Tarvo::Ads::CB {

class AdManager_CB final : public Core::Modules::Ads_Core {
public:
    std::string_view TypeName() const override { return "AdManager_CB"; }

    // Publishes itself as the ads module on every device type and builds the interstitial
    // and rewarded units through the remote switches; no banner at start.
    void Init(TarvoManager& manager) override;

protected:
    void OnLoad() override {}
    void InitInterstitial() override;
    void InitRewarded() override;
    void InitBanner() override;
};

}  // namespace Tarvo::Ads::CB
