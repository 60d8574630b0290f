#include "sdk/remote/remote_config_core.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/app_state.hpp"
#include "engine/core/guard.hpp"
#include "engine/core/log.hpp"
#include "sdk/core/module_slot.hpp"

namespace Tarvo::Core::Modules {
namespace {

using DataManagement::IDataSource;

struct RemoteConfigState {
    engine::Ref<RemoteConfig_Core> instance;
    bool isInitialized = false;
    engine::Event<const IDataSource&> onConfigUpdated;
};

RemoteConfigState& State() { return engine::AppState<RemoteConfigState>(); }

const IDataSource* AvailableSource() {
    auto& state = State();
    if (!state.isInitialized) return nullptr;
    // RemoteConfig_Core is not known here to be a data source, so the cast looks at the concrete
    // object; an empty slot or a source without the interface gives null.
    return dynamic_cast<const IDataSource*>(state.instance.Get());
}

}  // namespace

RemoteConfig_Core* RemoteConfig_Core::Instance() { return ModuleSlot<RemoteConfig_Core, RemoteConfigState>::Get(); }
bool RemoteConfig_Core::IsInitialized() { return State().isInitialized; }
void RemoteConfig_Core::SetInstance(RemoteConfig_Core* source) {
    ModuleSlot<RemoteConfig_Core, RemoteConfigState>::Set(source);
}
void RemoteConfig_Core::SetInitialized(bool initialized) { State().isInitialized = initialized; }

engine::SubscriptionToken RemoteConfig_Core::SubscribeConfigUpdated(ConfigListener listener) {
    return State().onConfigUpdated.Subscribe(
        [listener = std::move(listener)](const IDataSource& source) { engine::Guarded([&] { listener(source); }); });
}

void RemoteConfig_Core::UnsubscribeConfigUpdated(engine::SubscriptionToken token) {
    State().onConfigUpdated.Unsubscribe(token);
}

engine::SubscriptionToken RemoteConfig_Core::RegisterConfigUpdateListener(ConfigListener listener) {
    // The listener is copied, not moved, because the next line still calls it.
    const auto token = SubscribeConfigUpdated(listener);
    if (const auto* source = AvailableSource()) engine::Guarded([&] { listener(*source); });
    return token;
}

void RemoteConfig_Core::TriggerConfigUpdated() {
    engine::Debug::Log("RemoteConfig >> RequestUpdate()");
    const auto* source = AvailableSource();
    if (!source) return;
    engine::Debug::Log("RemoteConfig >> OnConfigUpdated");
    State().onConfigUpdated.Raise(*source);
}

void RemoteConfig_Core::Deserialize(const nlohmann::json& fields) {
    Module::Deserialize(fields);
    // The current value is the fallback: a missing key leaves the field unchanged, while a value
    // of the wrong type throws.
    GooglePlay = fields.value("GooglePlay", GooglePlay);
    Amazon = fields.value("Amazon", Amazon);
    iOS = fields.value("iOS", iOS);
    tvOS = fields.value("tvOS", tvOS);
    Development = fields.value("Development", Development);
    useDevelopmentEnvironment = fields.value("useDevelopmentEnvironment", useDevelopmentEnvironment);
}

}  // namespace Tarvo::Core::Modules
