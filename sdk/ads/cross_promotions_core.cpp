#include "sdk/ads/cross_promotions_core.hpp"

#include "engine/core/app_state.hpp"
#include "sdk/core/module_slot.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Core::Modules {

struct CrossPromotions_Core::PromotionsState {
    // Until now the manager's locations went nowhere; the latest one is the one to apply
    // once a module is enabled.
    PromotionsState() : locationToBeApplied(TarvoManager::CurrentSceneLocation()) {
        TarvoManager::SetLocationReceiver(TarvoManager::LocationReceiver::CrossPromotions,
                                          [](const std::string& location) { RegisterSceneLocation(location); });
    }
    engine::Ref<CrossPromotions_Core> instance;
    GenerateConfigHook onGenerateConfig;
    bool enabled = true;
    std::optional<std::string> curentLocation;
    std::optional<std::string> locationToBeApplied;
};

CrossPromotions_Core::PromotionsState& CrossPromotions_Core::State() { return engine::AppState<PromotionsState>(); }

CrossPromotions_Core* CrossPromotions_Core::Instance() {
    return ModuleSlot<CrossPromotions_Core, PromotionsState>::Get();
}
void CrossPromotions_Core::SetInstance(CrossPromotions_Core* instance) {
    ModuleSlot<CrossPromotions_Core, PromotionsState>::Set(instance);
}
const CrossPromotions_Core::GenerateConfigHook& CrossPromotions_Core::OnGenerateConfig() {
    return State().onGenerateConfig;
}
void CrossPromotions_Core::SetOnGenerateConfig(GenerateConfigHook hook) { State().onGenerateConfig = std::move(hook); }
bool CrossPromotions_Core::Enabled() { return State().enabled; }
const std::optional<std::string>& CrossPromotions_Core::CurentLocation() { return State().curentLocation; }

void CrossPromotions_Core::RegisterSceneLocation(const std::optional<std::string>& location) {
    auto& state = State();
    // Stored before the check, so a location that arrives while disabled or before a module
    // registers is kept.
    state.locationToBeApplied = location;
    auto* instance = state.instance.Get();
    if (instance && state.enabled) {
        instance->RegisterLocation(location);
        state.curentLocation = location;
    }
}

void CrossPromotions_Core::SetEnable(bool enable) {
    auto& state = State();
    if (enable) {
        state.enabled = true;
        // The flag has to be true by now, or RegisterSceneLocation would only store the location
        // again.
        RegisterSceneLocation(state.locationToBeApplied);
    } else {
        // The module must receive the empty location while still enabled, or its promotions would
        // stay up. This also empties locationToBeApplied, so only a location registered while
        // disabled is applied on re-enabling.
        RegisterSceneLocation(std::nullopt);
        state.enabled = false;
    }
}

}  // namespace Tarvo::Core::Modules
