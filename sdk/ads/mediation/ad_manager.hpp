// The ads module that mediates between advertising networks: it starts the network adapters
// its asset lists, fetches the advertising configuration from the backend (keeping the last
// good copy under "ad_config"), builds one waterfall per ad type from it, grouped by network
// in the asset's order, and publishes each as a multiplexer that keeps one advert cached.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.hpp"
#include "sdk/ads/ad_delegate_metadata.hpp"
#include "sdk/ads/ad_network.hpp"
#include "sdk/ads/ads_core.hpp"

namespace Tarvo::Ads {

class AdDelegateMultiplexer;

class AdManager final : public Core::Modules::Ads_Core {
public:
    enum class Type : std::int32_t { Interstitial = 0, Rewarded = 1 };
    // Where the configuration in use came from.
    enum class ConfigSource { Pending, Fetched, Stored, Defaults };

    // The placement keys of the configuration document, in reading order.
    static constexpr std::array<const char*, 4> Placements{"default", "start", "middle", "rewarded"};
    static constexpr const char* kStoredConfigKey = "ad_config";

    std::string_view TypeName() const override { return "AdManager"; }

    // The network adapters in waterfall priority order ("AdNetworks": asset paths).
    std::vector<engine::Ref<AdNetwork>> AdNetworks;
    // Seconds of real time one load attempt of the waterfall may take ("loadTimeLimit").
    float loadTimeLimit = 60;

    // Stops after the base start on TV and Windows devices (no Instance, no network, no
    // request); otherwise publishes itself, starts every network (a failing one is logged
    // and still used) and asks the backend for the configuration, whose answer builds the
    // units through the remote switches. Publishes the "AdManager" fields for scripts, and
    // in development builds "AdManager.ShowDebugger".
    void Init(TarvoManager& manager) override;

    // The running module's waterfall of `type`; none before its unit is built.
    static std::shared_ptr<AdDelegateMultiplexer> Waterfall(Type type);
    ConfigSource configSource() const { return configSource_; }
    // The used document's "version" as JSON text; none without one.
    const std::optional<std::string>& configVersion() const { return configVersion_; }
    // The configuration entries in reading order; none when no document was available.
    const std::optional<std::vector<AdDelegateMetadata>>& adDelegateOrder() const { return _adDelegateOrder; }

protected:
    void OnLoad() override {}
    void Deserialize(const nlohmann::json& fields) override;
    void InitInterstitial() override;
    void InitRewarded() override;
    void InitBanner() override;

private:
    // Reconciles the fetched document (none on failure) with the stored copy and builds
    // the entries from the one in use.
    void InitializeNetworkOrder(const nlohmann::json* fetched);
    std::shared_ptr<AdDelegateMultiplexer> BuildWaterfall(Type type);

    std::optional<std::vector<AdDelegateMetadata>> _adDelegateOrder;
    ConfigSource configSource_ = ConfigSource::Pending;
    std::optional<std::string> configVersion_;
};

// "fetched", "stored", "defaults"; "(none)" while the answer is awaited.
std::string_view Name(AdManager::ConfigSource source);
// "Interstitial", "Rewarded".
std::string_view Name(AdManager::Type type);

}  // namespace Tarvo::Ads
