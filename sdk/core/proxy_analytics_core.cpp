/*
 * Routes class-wide calls to the implementation held in application-wide state. Both routines look
 * it up in their own body, yield the routine it returns and so finish after it; with no
 * implementation they end at once.
 */
#include "sdk/core/proxy_analytics_core.hpp"

#include "engine/core/app_state.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/ui/async_operation_ui.hpp"

namespace Tarvo::Core::Modules {
namespace {

constexpr float kOverlayTimeLimit = 5;

struct ProxyAnalyticsState {
    engine::Ref<ProxyAnalytics_Core> instance;
};

}  // namespace

ProxyAnalytics_Core* ProxyAnalytics_Core::Instance() { return engine::AppState<ProxyAnalyticsState>().instance.Get(); }

void ProxyAnalytics_Core::SetInstance(ProxyAnalytics_Core* instance) {
    engine::AppState<ProxyAnalyticsState>().instance.Reset(instance);
}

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
