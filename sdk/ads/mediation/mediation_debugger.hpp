// The mediation debugger an integrator opens to see the waterfalls at work: per ad type each
// entry in trying order (network, placement, placement id, cache count and limit, state, the
// last load's outcome and when) and where the configuration came from. For scripts the same
// is published as fields: "AdManager.ConfigSource", "AdManager.ConfigVersion",
// "AdManager.InterstitialWaterfall", "AdManager.RewardedWaterfall".
#pragma once

#include <memory>
#include <string>

#include "engine/core/behaviour.hpp"
#include "sdk/ads/mediation/ad_manager.hpp"

namespace engine {
class Text;
}

namespace Tarvo::Ads {

class AdDelegateMultiplexer;

// Publishes the fields, and in development builds the operations "AdManager.ShowDebugger"
// and "AdManager.HideDebugger", on the SDK manager.
void RegisterMediationInspection(TarvoManager& manager, AdManager& module);

// A waterfall's entries as "network/placement/placementId/cacheLimit/State" joined by ", ",
// or "(none)" without a waterfall or entries.
std::string DescribeWaterfall(const AdDelegateMultiplexer* waterfall);

class MediationDebugger final : public engine::Behaviour {
    ENGINE_COMPONENT("MediationDebugger")
public:
    // Opens the panel over everything but an advert (once; a second call keeps the open one).
    static MediationDebugger* Show(AdManager& module);
    // Closes it, as its button and Escape do.
    static void Hide();
    static bool IsOpen();

    MediationDebugger();
    ~MediationDebugger() override;

protected:
    void Update() override;

private:
    struct Layout;
    void Refresh();

    engine::Ref<AdManager> module_;
    std::unique_ptr<Layout> layout_;
    double nextRefresh_ = 0;
};

}  // namespace Tarvo::Ads
