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
    static CrossPromotions_Core* Instance() { return instance_.Get(); }

    static inline std::function<void(const std::vector<std::string>&)> OnGenerateConfig;
    static bool Enabled() { return enabled_; }
    // The location last passed on to the module.
    static const std::optional<std::string>& CurentLocation() { return curentLocation_; }

    // Re-enabling applies the last location registered while disabled.
    static void SetEnable(bool enable);
    // Called by the SDK manager for every scene location.
    static void RegisterSceneLocation(const std::optional<std::string>& location);

protected:
    static void SetInstance(CrossPromotions_Core* instance) { instance_.Reset(instance); }
    // Show the promotions for this location (none: show none).
    virtual void RegisterLocation(const std::optional<std::string>& location) = 0;

private:
    static inline engine::Ref<CrossPromotions_Core> instance_;
    static inline bool enabled_ = true;
    static inline std::optional<std::string> curentLocation_;
    static inline std::optional<std::string> locationToBeApplied_;
};

}  // namespace Tarvo::Core::Modules
