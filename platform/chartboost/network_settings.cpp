#include "platform/chartboost/network_settings.hpp"
#include "engine/assets/bounded_json.hpp"
#include "engine/assets/text_file.hpp"

#include <nlohmann/json.hpp>

namespace platform::chartboost {
namespace {

// Writes the output only when the value is accepted.
bool ReadSeconds(const nlohmann::json& value, double& out, bool allowZero) {
    if (!value.is_number()) return false;
    const double seconds = value.get<double>();
    // The comparison is negated so that a NaN, which fails every comparison, is refused too. The
    // upper limit of 86400 itself is allowed.
    if (!(allowZero ? seconds >= 0 : seconds > 0) || seconds > 24 * 3600) return false;
    out = seconds;
    return true;
}

// Applies the keys of `node` over `settings`; false with `error` set on the first bad key.
bool ApplySettings(const nlohmann::json& node, const std::string& where, LocationSettings& settings,
                   std::string& error) {
    // The comma expression stores the message and then yields false, here and in the returns
    // below. Keys applied before a bad one stay applied, so callers must discard the settings on
    // failure.
    if (!node.is_object()) return error = where + " must be an object", false;
    for (const auto& [key, value] : node.items()) {
        const std::string at = where + " \"" + key + "\"";
        if (key == "fill") {
            if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 1)
                return error = at + " must be a number from 0 to 1", false;
            settings.fill = value.get<double>();
        } else if (key == "loadSeconds") {
            if (!ReadSeconds(value, settings.loadSeconds, true))
                return error = at + " must be a number of seconds from 0 to 86400", false;
        } else if (key == "interstitialSeconds") {
            if (!ReadSeconds(value, settings.interstitialSeconds, true))
                return error = at + " must be a number of seconds from 0 to 86400", false;
        } else if (key == "rewardedSeconds") {
            if (!ReadSeconds(value, settings.rewardedSeconds, false))
                return error = at + " must be a number of seconds above 0, at most 86400", false;
        } else if (key == "completes") {
            if (!value.is_boolean()) return error = at + " must be true or false", false;
            settings.completes = value.get<bool>();
        } else if (key == "error") {
            // The type is checked first because get would throw on a value that is not a string; a
            // wrong type and an unknown name then share one message.
            const auto named = value.is_string() ? ImpressionErrorFromName(value.get<std::string>()) : std::nullopt;
            if (!named) return error = at + " must name an impression error, such as \"NoAdFound\"", false;
            settings.error = *named;
        } else {
            return error = where + " has an unknown key \"" + key +
                           "\" (known: fill, loadSeconds, interstitialSeconds, rewardedSeconds, completes, error)",
                   false;
        }
    }
    return true;
}

}  // namespace

// Matches the whole name, case included. The reference points into this object, so it must not be
// kept after the settings are replaced.
const LocationSettings& NetworkSettings::For(std::string_view location) const {
    const auto it = locations.find(location);
    return it == locations.end() ? defaults : it->second;
}

std::optional<NetworkSettings> ParseNetworkSettings(const nlohmann::json& document, std::string& error) {
    if (!document.is_object()) return error = "the settings must be a JSON object", std::nullopt;
    NetworkSettings settings;
    // Unknown members are refused before anything is applied, so a misspelt block is reported and
    // not silently ignored.
    for (const auto& [key, value] : document.items())
        if (key != "default" && key != "locations")
            return error = "unknown member \"" + key + "\" (known: default, locations)", std::nullopt;
    // Has to come before the locations, which copy the finished defaults.
    if (const auto it = document.find("default"); it != document.end())
        if (!ApplySettings(*it, "\"default\"", settings.defaults, error)) return std::nullopt;
    if (const auto it = document.find("locations"); it != document.end()) {
        if (!it->is_object()) return error = "\"locations\" must be an object of location names", std::nullopt;
        for (const auto& [name, node] : it->items()) {
            // With defaults of fill 0.5 and loadSeconds 2, a location that sets only fill to 0
            // ends up with 0 and 2.
            LocationSettings location = settings.defaults;
            if (!ApplySettings(node, "location \"" + name + "\"", location, error)) return std::nullopt;
            settings.locations.emplace(name, location);
        }
    }
    return settings;
}

std::optional<NetworkSettings> ReadNetworkSettings(const std::filesystem::path& file, std::string& error) {
    std::string problem;
    const auto text = engine::ReadTextFile(file, &problem);
    if (!text) return error = file.string() + " " + problem, std::nullopt;
    const auto document = engine::ParseBoundedJson(*text, &problem);
    if (document.is_discarded()) return error = file.string() + " is " + problem, std::nullopt;
    auto settings = ParseNetworkSettings(document, error);
    if (!settings) error = file.string() + ": " + error;
    return settings;
}

}  // namespace platform::chartboost
