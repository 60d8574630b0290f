/*
 * Registers both asset types under the same strings that their TypeName methods return.
 */
#include "sdk/ads/chartboost/chartboost_content.hpp"

#include "engine/assets/config_asset.hpp"
#include "sdk/ads/chartboost/ad_manager_cb.hpp"
#include "sdk/ads/chartboost/ad_network_cb.hpp"

namespace Tarvo::Ads::CB {

void RegisterChartboostContent() {
    engine::ConfigAssets::RegisterType<AdNetwork_CB>("AdNetwork_CB");
    engine::ConfigAssets::RegisterType<AdManager_CB>("AdManager_CB");
}

}  // namespace Tarvo::Ads::CB
