// The remote configuration slot: a source module (one that also implements IDataSource)
// publishes itself here and announces new remote values to the typed variables and to any
// other listener. Without a source nothing is ever announced.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/core/event.hpp"
#include "sdk/core/module.hpp"
#include "sdk/utils/i_data_source.hpp"

namespace Tarvo::Core::Modules {

class RemoteConfig_Core : public Module {
public:
    using ConfigListener = std::function<void(const DataManagement::IDataSource& source)>;

    // The loaded source; none until a concrete source publishes itself.
    static RemoteConfig_Core* Instance();
    // Whether the source's remote values are available.
    static bool IsInitialized();

    // OnConfigUpdated: `listener` is called with the source at every announcement, in
    // subscription order; a listener that throws is logged and the others still run.
    // Subscribing is safe from any thread.
    static engine::SubscriptionToken SubscribeConfigUpdated(ConfigListener listener);
    static void UnsubscribeConfigUpdated(engine::SubscriptionToken token);
    // Subscribes, then calls `listener` at once when values are already available.
    static engine::SubscriptionToken RegisterConfigUpdateListener(ConfigListener listener);

    // "Environment IDs": one remote environment per store platform, and the development one.
    std::string GooglePlay;
    std::string Amazon;
    std::string iOS;
    std::string tvOS;
    std::string Development;
    bool useDevelopmentEnvironment = false;

protected:
    void Deserialize(const nlohmann::json& fields) override;

    static void SetInstance(RemoteConfig_Core* source);
    static void SetInitialized(bool initialized);
    // Announces new values: logs the request, and when the source is initialised and is a
    // data source, calls every listener with it.
    static void TriggerConfigUpdated();
};

}  // namespace Tarvo::Core::Modules
