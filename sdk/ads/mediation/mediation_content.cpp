#include "sdk/ads/mediation/mediation_content.hpp"

#include "engine/assets/config_asset.hpp"
#include "sdk/ads/mediation/ad_manager.hpp"

namespace Tarvo::Ads {

void RegisterMediationContent() { engine::ConfigAssets::RegisterType<AdManager>("AdManager"); }

}  // namespace Tarvo::Ads
