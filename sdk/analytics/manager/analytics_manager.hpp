// The concrete analytics module: registered as the analytics instance when its asset loads,
// it forwards every event to Flurry and to the engine's analytics service. The five Flurry
// keys are values of the module asset, one per store build; they never appear in the log.
#pragma once

#include <memory>
#include <string>

#include "sdk/analytics/analytics_core.hpp"
#include "sdk/analytics/manager/engine_analytics_delegate.hpp"
#include "sdk/analytics/manager/flurry_delegate.hpp"

namespace Tarvo::Analytics {

class AnalyticsManager final : public Core::Modules::Analytics_Core {
public:
    std::string_view TypeName() const override { return "AnalyticsManager"; }

    // Finds the provider modules, builds Flurry, samples the engine service's flag once, and
    // points both at the core configuration's backend. Publishes "Flurry.Initialized".
    void Init(TarvoManager& manager) override;

    std::string Flurry_Key_Android_GP;
    std::string Flurry_Key_Android_AMAZON;
    std::string Flurry_Key_iOS;
    std::string Flurry_Key_tvOS;
    std::string Flurry_key_UDP;

    std::unique_ptr<FlurryDelegate> flurryDelegate;
    std::unique_ptr<EngineAnalyticsDelegate> engineDelegate;

protected:
    void Deserialize(const nlohmann::json& fields) override;
    // Creates the delegates, then registers this module as the analytics instance.
    void OnLoad() override;

    void LogEvent(const std::string& name) override;
    void LogEvent(const std::string& name, const std::vector<std::string>& parameters) override;
    void LogTimedEvent(const std::string& name, const std::vector<std::string>& parameters) override;
    void EndTimedEvent(const std::string& name) override;
};

// Registers the module's asset type, so a module list can name "AnalyticsManager". Call once
// per application, beside the SDK's own registration.
void RegisterAnalyticsManagerContent();

}  // namespace Tarvo::Analytics
