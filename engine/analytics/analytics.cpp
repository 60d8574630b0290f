#include "engine/analytics/analytics.hpp"

#include <memory>
#include <optional>

#include "engine/analytics/event_channel.hpp"
#include "engine/core/app_state.hpp"
#include "engine/core/log.hpp"
#include <fmt/format.h>
#include "engine/prefs/preference_store.hpp"

namespace engine {
namespace {

struct Override {
    std::optional<bool> enabled;
};

struct Service {
    Service() : enabled(AppState<Override>().enabled.value_or(Analytics::EnabledSetting())) {
        if (enabled) channel = std::make_unique<analytics::EventChannel>("engine");
    }
    bool enabled;
    std::unique_ptr<analytics::EventChannel> channel;
};

// Values travel as text, as the ingest endpoint's parameters are.
std::string AsText(const Analytics::Value& value) {
    struct {
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const { return fmt::format("{}", number); }
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    } visitor;
    return std::visit(visitor, value);
}

Analytics::Result Send(const std::string& name, const analytics::EventParameters& parameters) {
    auto& service = AppState<Service>();
    if (!service.enabled) return Analytics::Result::AnalyticsDisabled;
    if (name.empty()) {
        Debug::LogError("Analytics >> a custom event needs a name");
        return Analytics::Result::InvalidData;
    }
    return service.channel->Record(name, parameters, analytics::EventKind::Event) ? Analytics::Result::Ok
                                                                                  : Analytics::Result::InvalidData;
}

}  // namespace

bool Analytics::enabled() { return AppState<Service>().enabled; }

bool Analytics::EnabledSetting() { return PlayerPrefs::GetInt(kEnabledKey, 1) != 0; }

void Analytics::SetEnabledSetting(bool enabled) { PlayerPrefs::SetInt(kEnabledKey, enabled ? 1 : 0); }

void Analytics::OverrideEnabled(bool enabled) { AppState<Override>().enabled = enabled; }

Analytics::Result Analytics::CustomEvent(const std::string& name) { return Send(name, {}); }

Analytics::Result Analytics::CustomEvent(const std::string& name, const std::map<std::string, Value>& data) {
    analytics::EventParameters parameters;
    parameters.reserve(data.size());
    for (const auto& [key, value] : data) parameters.emplace_back(key, AsText(value));
    return Send(name, parameters);
}

}  // namespace engine
