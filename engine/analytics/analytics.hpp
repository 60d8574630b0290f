// The engine's analytics service: custom events, with or without a map of values, delivered
// to the backend's ingest endpoint as provider "engine" (see event_channel.hpp). Whether it
// runs is the player's setting "Share usage data", on unless the player turned it off; it is
// read once when the service first starts, so a change applies at the next start.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace engine {

class Analytics {
public:
    // The preference key of the player's setting (an integer, 1 on, 0 off); absent until
    // the player changes it.
    static constexpr const char* kEnabledKey = "ShareUsageData";

    using Value = std::variant<std::string, std::int64_t, double, bool>;
    enum class Result { Ok, AnalyticsDisabled, InvalidData };

    // This run's flag: the override when one is set, else the stored setting as it was at
    // the service's start.
    static bool enabled();
    // The stored setting (on when absent), what the settings panel shows.
    static bool EnabledSetting();
    // Stores the player's choice; it applies from the next start.
    static void SetEnabledSetting(bool enabled);
    // For this run only, before the service starts (`--analytics on|off`); nothing is stored.
    static void OverrideEnabled(bool enabled);

    // InvalidData (and an error line) for an empty name or an event too large to send.
    static Result CustomEvent(const std::string& name);
    static Result CustomEvent(const std::string& name, const std::map<std::string, Value>& data);
};

}  // namespace engine
