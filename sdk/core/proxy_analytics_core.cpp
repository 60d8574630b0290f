#include "sdk/core/proxy_analytics_core.hpp"

#include "sdk/core/module_slot.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/ui/async_operation_ui.hpp"

namespace Tarvo::Core::Modules {
namespace {

constexpr float kOverlayTimeLimit = 5;

}  // namespace

ProxyAnalytics_Core* ProxyAnalytics_Core::Instance() { return ModuleSlot<ProxyAnalytics_Core>::Get(); }

void ProxyAnalytics_Core::SetInstance(ProxyAnalytics_Core* instance) { ModuleSlot<ProxyAnalytics_Core>::Set(instance); }

bool ProxyAnalytics_Core::IsActivePeer() {
    auto* instance = Instance();
    return instance && instance->IsActivePeer_();
}

// The texts are taken by value so that they live in this routine's frame while the dialog, which
// receives them by reference, is open.
engine::Routine ProxyAnalytics_Core::ShowDialogBoxAsync(std::optional<std::string> agreeText,
                                                        std::optional<std::string> disagreeText) {
    auto* instance = Instance();
    if (!instance) co_return;
    // A missing manager does not stop the call: the overlay is then given a null host.
    auto* manager = TarvoManager::Instance();
    auto dialog = UI::AsyncOperationUI::Show(instance->OnShowDialogboxAsync(agreeText, disagreeText),
                                             manager ? manager->gameObject() : nullptr, kOverlayTimeLimit);
    co_yield dialog;
}

engine::Routine ProxyAnalytics_Core::PeerOptOutAsync() {
    auto* instance = Instance();
    if (!instance) co_return;
    auto optingOut = instance->OnPeerOptOutAsync();
    co_yield optingOut;
}

}  // namespace Tarvo::Core::Modules
