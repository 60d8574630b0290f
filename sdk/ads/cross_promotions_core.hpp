// The cross-promotion module slot: passes scene locations on to a concrete module, which
// shows promotions of other games there. Without one, locations are only remembered.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.hpp"
#include "sdk/core/module.hpp"

namespace Tarvo::Core::Modules {

class CrossPromotions_Core : public Module {
public:
    using GenerateConfigHook = std::function<void(const std::vector<std::string>&)>;

    static CrossPromotions_Core* Instance();

    // The editor's hook for generating the promotions configuration.
    static const GenerateConfigHook& OnGenerateConfig();
    static void SetOnGenerateConfig(GenerateConfigHook hook);
    static bool Enabled();
    // The location last passed on to the module.
    static const std::optional<std::string>& CurentLocation();

    // Re-enabling applies the last location registered while disabled.
    static void SetEnable(bool enable);
    // Called by the SDK manager for every scene location.
    static void RegisterSceneLocation(const std::optional<std::string>& location);

protected:
    static void SetInstance(CrossPromotions_Core* instance);
    // Show the promotions for this location (none: show none).
    virtual void RegisterLocation(const std::optional<std::string>& location) = 0;

private:
    struct PromotionsState;
    static PromotionsState& State();
};

}  // namespace Tarvo::Core::Modules
