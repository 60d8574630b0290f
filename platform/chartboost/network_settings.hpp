// How the simulated advertising network behaves at each location: the settings a test lab
// dials in to see the game under poor fill, slow loads, failures and abandoned videos.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/chartboost/cb_impression_error.hpp"

namespace platform::chartboost {

struct LocationSettings {
    double fill = 1;                 // probability that a load succeeds
    double loadSeconds = 1;          // from the cache request to its outcome
    double interstitialSeconds = 5;  // until an interstitial may be closed (and closes by itself headless)
    double rewardedSeconds = 15;     // length of a rewarded video
    bool completes = true;           // whether a video not closed early is watched to its end
    CBImpressionError error = CBImpressionError::NoAdFound;  // reported by a failed load
};

struct NetworkSettings {
    LocationSettings defaults;
    // Each location's settings already hold the defaults for the keys it does not set.
    std::map<std::string, LocationSettings, std::less<>> locations;

    const LocationSettings& For(std::string_view location) const;
};

// `{"default": SETTINGS, "locations": {"NAME": SETTINGS, ...}}`, both members optional; a
// location's keys override the default ones key by key. None, with `error` naming the first
// fault, for anything else (unknown keys, values of the wrong kind or out of range).
std::optional<NetworkSettings> ParseNetworkSettings(const nlohmann::json& document, std::string& error);
// The same for a file; the error names the file.
std::optional<NetworkSettings> ReadNetworkSettings(const std::filesystem::path& file, std::string& error);

}  // namespace platform::chartboost
