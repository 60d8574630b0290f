#include "sdk/analytics/manager/analytics_manager.hpp"

#include <nlohmann/json.hpp>

#include "engine/analytics/analytics.hpp"
#include "engine/analytics/event_channel.hpp"
#include "engine/assets/config_asset.hpp"
#include "engine/core/inspector.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Analytics {

void AnalyticsManager::Deserialize(const nlohmann::json& fields) {
    Analytics_Core::Deserialize(fields);
    Flurry_Key_Android_GP = fields.value("Flurry_Key_Android_GP", Flurry_Key_Android_GP);
    Flurry_Key_Android_AMAZON = fields.value("Flurry_Key_Android_AMAZON", Flurry_Key_Android_AMAZON);
    Flurry_Key_iOS = fields.value("Flurry_Key_iOS", Flurry_Key_iOS);
    Flurry_Key_tvOS = fields.value("Flurry_Key_tvOS", Flurry_Key_tvOS);
    Flurry_key_UDP = fields.value("Flurry_key_UDP", Flurry_key_UDP);
}

void AnalyticsManager::OnLoad() {
    flurryDelegate = std::make_unique<FlurryDelegate>();
    engineDelegate = std::make_unique<EngineAnalyticsDelegate>();
    SetInstance(this);
}

void AnalyticsManager::Init(TarvoManager& manager) {
    Analytics_Core::Init(manager);
    // Both providers deliver to the core configuration's backend, before their first event.
    if (CoreConfig::Instance())
        engine::analytics::UseIngest(CoreConfig::InstanceBackendUrl(), CoreConfig::InstancePlatformName());
    flurryDelegate->Init(*this);
    engineDelegate->initialized = engine::Analytics::enabled();
    engine::Inspector::Register(manager, "Flurry")
        .Field("Initialized", "Whether the analytics manager set up Flurry (never in a development build)",
               [this] { return std::string(flurryDelegate->initialized ? "true" : "false"); });
}

void AnalyticsManager::LogEvent(const std::string& name) {
    flurryDelegate->LogEvent(name);
    if (engineDelegate->initialized) engine::Analytics::CustomEvent(name);
}

void AnalyticsManager::LogEvent(const std::string& name, const std::vector<std::string>& parameters) {
    flurryDelegate->LogEvent(name, parameters);
    engineDelegate->LogEvent(name, parameters);
}

void AnalyticsManager::LogTimedEvent(const std::string& name, const std::vector<std::string>& parameters) {
    flurryDelegate->LogTimedEvent(name, parameters);
    engineDelegate->LogEvent(name, parameters);
}

void AnalyticsManager::EndTimedEvent(const std::string& name) {
    flurryDelegate->EndTimedEvent(name);
    engineDelegate->LogEvent(name, {});
}

void RegisterAnalyticsManagerContent() { engine::ConfigAssets::RegisterType<AnalyticsManager>("AnalyticsManager"); }

}  // namespace Tarvo::Analytics
