#include "sdk/analytics/analytics_core.hpp"

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/assert.hpp"
#include "engine/core/log.hpp"
#include "sdk/analytics/analytics_providers.hpp"
#include "sdk/core/module_slot.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Core::Modules {
namespace {

// Puts the separator before each part but the first, so an empty list gives an empty text and a
// single part comes back unchanged. With ", " the parts {"level", "3"} give "level, 3".
std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += separator;
        joined += parts[i];
    }
    return joined;
}

}  // namespace

// The manager reports its start-up and the quit path; the session and the first launch
// are reported from here.
struct Analytics_Core::AnalyticsState {
    AnalyticsState() {
        TarvoManager::started().Subscribe([](bool firstLaunch) {
            if (firstLaunch) FirstLaunch();
            GameSessionTime(true);
        });
        TarvoManager::quitting().Subscribe([] { GameSessionTime(false); });
    }
    engine::Ref<Analytics_Core> instance;
    engine::Event<> levelStarted;
};

Analytics_Core::AnalyticsState& Analytics_Core::State() { return engine::AppState<AnalyticsState>(); }

Analytics_Core* Analytics_Core::Instance() { return ModuleSlot<Analytics_Core, AnalyticsState>::Get(); }
void Analytics_Core::SetInstance(Analytics_Core* instance) {
    ModuleSlot<Analytics_Core, AnalyticsState>::Set(instance);
}

Firebase_Core* Firebase_Core::Instance() { return ModuleSlot<Firebase_Core>::Get(); }
void Firebase_Core::SetInstance(Firebase_Core* instance) { ModuleSlot<Firebase_Core>::Set(instance); }

void Analytics_Core::Init(TarvoManager& manager) {
    Module::Init(manager);
    // An empty reference stands for a provider the manager does not carry, so the sending methods
    // test each one before use.
    appsFlyer.Reset(manager.GetModule<AppsFlyer_Core>());
    firebase.Reset(manager.GetModule<Firebase_Core>());
    kochava.Reset(manager.GetModule<Kochava_Core>());
    gameAnalytics.Reset(manager.GetModule<GameAnalytics_Core>());
    engine::Debug::LogDebug("GameAnalytics " + (gameAnalytics ? gameAnalytics->ToString() : std::string()));
}

void Analytics_Core::Log(const std::string& name) {
    auto* instance = Instance();
    // The registered module also gates the providers: without it they receive nothing, even if the
    // manager carries them.
    if (!instance) return;
    instance->LogEvent(name);
    if (auto* provider = instance->appsFlyer.Get()) provider->LogEvent(name);
    if (auto* provider = instance->firebase.Get()) provider->LogEvent(name);
    if (auto* provider = instance->kochava.Get()) provider->LogEvent(name);
    if (auto* provider = instance->gameAnalytics.Get()) provider->LogEvent(name);
}

void Analytics_Core::Log(const std::string& name, const std::vector<std::string>& parameters) {
    auto* instance = Instance();
    if (!instance) return;
    instance->LogEvent(name, parameters);
    if (auto* provider = instance->appsFlyer.Get()) provider->LogEvent(name, parameters);
    if (auto* provider = instance->firebase.Get()) provider->LogEvent(name, parameters);
    if (auto* provider = instance->kochava.Get()) provider->LogEvent(name, parameters);
    if (auto* provider = instance->gameAnalytics.Get()) provider->LogEvent(name, parameters);
}

void Analytics_Core::LogTimed(const std::string& name, const std::vector<std::string>& parameters) {
    // EndTimed makes the same test, so the start and the end of an event go the same way and the
    // module never gets one without the other from this pair.
    if (engine::Application::isDebugBuild()) {
        engine::Debug::LogDebug("Analytics Timed Event : " + name + ", " + Join(parameters, ", "));
        return;
    }
    // None of the four provider interfaces declares a timed call, so the event stops at the
    // registered module.
    if (auto* instance = Instance()) instance->LogTimedEvent(name, parameters);
}

void Analytics_Core::EndTimed(const std::string& name) {
    if (engine::Application::isDebugBuild()) {
        engine::Debug::LogDebug("Analytics Timed Event End : " + name);
        return;
    }
    if (auto* instance = Instance()) instance->EndTimedEvent(name);
}

void Analytics_Core::LogResourceEvent(const std::string& flowType, const std::string& currency, std::int32_t amount,
                                      const std::string& itemType, const std::string& itemId) {
    auto* instance = Instance();
    if (!instance) return;
    if (auto* provider = instance->gameAnalytics.Get())
        provider->LogResourceEvent(flowType, currency, amount, itemType, itemId);
}

std::vector<std::string> Analytics_Core::PlatformParameter() {
    // A key followed by its value, ready to pass to Log or to be extended with further pairs.
    return {"platform", TarvoManager::IsTV() ? "TV" : "Mobile"};
}

void Analytics_Core::FirstLaunch() { Log("FirstLaunch", PlatformParameter()); }

void Analytics_Core::GameSessionTime(bool start) {
    auto* instance = Instance();
    if (!instance) return;
    if (start) {
        auto parameters = PlatformParameter();
        // On a TV the list becomes platform, TV, device and then the model name.
        parameters.insert(parameters.end(), {"device", TarvoManager::DeviceModelName()});
        // Calls the module directly, because LogTimed would only write a log line in a development
        // build.
        instance->LogTimedEvent("GameSessionTime", parameters);
    } else {
        instance->EndTimedEvent("GameSessionTime");
    }
}

// Reports a level event in two forms. Log sends it under eventName to the module and all providers
// present, then GameAnalytics also gets a progression call with the status. LevelStart with
// {"level", "3"} gives the event "LevelStart" and then the progression "start", "level", "3".
void Analytics_Core::LevelProgression(const char* eventName, const char* status,
                                      const std::vector<std::string>& parameters) {
    Log(eventName, parameters);
    auto* instance = Instance();
    if (!instance) return;
    if (auto* provider = instance->gameAnalytics.Get()) {
        // The call below reads the first two entries, so a shorter list breaks the precondition;
        // entries after the second reach only the plain event.
        ENGINE_ASSERT(parameters.size() >= 2, "level events take a key and a level number, e.g. {\"level\", \"3\"}");
        provider->LogLevelProgression(status, parameters[0], parameters[1]);
    }
}

engine::Event<>& Analytics_Core::levelStarted() { return State().levelStarted; }

void Analytics_Core::LevelStart(const std::vector<std::string>& parameters) {
    State().levelStarted.Raise();
    LevelProgression("LevelStart", "start", parameters);
}

void Analytics_Core::LevelFinish(const std::vector<std::string>& parameters) {
    LevelProgression("LevelFinish", "LevelFinish", parameters);
}

void Analytics_Core::LevelFailed(const std::vector<std::string>& parameters) {
    // A failed level goes out as "GameOver" in both forms, so look for that name in the reports.
    LevelProgression("GameOver", "GameOver", parameters);
}

void Analytics_Core::InterstitialShown(const std::string& adNetwork) {
    Log("InterstitialShown", {"AdNetwork", adNetwork});
}

void Analytics_Core::RewardedShown(const std::string& adNetwork) { Log("RewardedShown", {"AdNetwork", adNetwork}); }

void Analytics_Core::PromoVideoClicked(const std::string& sceneLocation, const std::string& promotedPackage) {
    Log("PromoVideoClicked", {"location", sceneLocation, "package", promotedPackage});
}

void Analytics_Core::PromoVideoStatus(const std::string& promotedPackage) {
    Log("PromoVideoStatus", {"package", promotedPackage});
}

void Analytics_Core::PromoInitializationStatus(const std::string& status) {
    Log("PromoInitializationstatus", {"status", status});
}

void Analytics_Core::NetworkResponseStatus(const std::string& url, const std::string& responseStatus,
                                           const std::string& responseCode) {
    // Three pairs in one flat list: even positions hold the keys and odd positions their values.
    Log("NetworkResponseStatus", {"url", url, "response_status", responseStatus, "response_code", responseCode});
}

}  // namespace Tarvo::Core::Modules
