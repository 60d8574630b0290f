/*
 * Resolves a JSON list of asset paths into network adapters, dropping unusable entries one by one
 * so that the others still load.
 */
#include "sdk/ads/ad_network.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"

namespace Tarvo::Ads {

std::vector<engine::Ref<AdNetwork>> AdNetwork::LoadListed(const nlohmann::json& list, std::string_view listedBy) {
    std::vector<engine::Ref<AdNetwork>> networks;
    // A list that is not an array gives an empty result without a log line.
    if (!list.is_array()) return networks;
    for (const auto& entry : list) {
        if (!entry.is_string()) {
            engine::Debug::LogError(std::string(listedBy) +
                                    " lists a network that is not an asset path: " + entry.dump());
            continue;
        }
        const auto path = entry.get<std::string>();
        auto* asset = engine::ConfigAssets::Load(path);
        if (!asset) continue;  // the loader has said why
        if (auto* network = dynamic_cast<AdNetwork*>(asset))
            networks.emplace_back(network);
        else
            engine::Debug::LogError(std::string(listedBy) + " lists " + path + ", which is not an advertising network");
    }
    return networks;
}

// An absent field keeps the current name, but one of another type makes `value` throw.
void AdNetwork::Deserialize(const nlohmann::json& fields) { networkName = fields.value("networkName", networkName); }

}  // namespace Tarvo::Ads
