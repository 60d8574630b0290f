#include "sdk/ads/cross_promotions_core.hpp"

namespace Tarvo::Core::Modules {

void CrossPromotions_Core::RegisterSceneLocation(const std::optional<std::string>& location) {
    locationToBeApplied_ = location;
    auto* instance = Instance();
    if (instance && enabled_) {
        instance->RegisterLocation(location);
        curentLocation_ = location;
    }
}

void CrossPromotions_Core::SetEnable(bool enable) {
    if (enable) {
        enabled_ = true;
        RegisterSceneLocation(locationToBeApplied_);
    } else {
        RegisterSceneLocation(std::nullopt);
        enabled_ = false;
    }
}

}  // namespace Tarvo::Core::Modules
