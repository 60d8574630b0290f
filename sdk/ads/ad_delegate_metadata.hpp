// One entry of the backend's advertising configuration: which network serves which ad
// type at which placement, under which network-side identifier, and how often it may load.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

struct AdDelegateMetadata {
    std::string network;
    std::string placement;
    std::string type;
    std::string placementId;
    std::int32_t cacheLimit = 0;

    // `node` is the entry and `placement` the key it was listed under. A null node leaves
    // every field empty. Otherwise each member missing, null or unusable (a string member
    // that is not a string, a cacheLimit that is not a whole 32-bit number; every member of
    // an entry that is not an object) takes its default: "chartboost", `placement`,
    // "interstitial", "Default", 999. Never throws.
    AdDelegateMetadata(const nlohmann::json& node, std::string placement);
};
