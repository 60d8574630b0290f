#include "sdk/ads/ad_delegate.hpp"

#include "engine/core/app_state.hpp"
#include "engine/core/assert.hpp"

namespace Tarvo::Core::Ads {
namespace {

struct AdDelegateEvents {
    engine::Event<> started;
    engine::Event<bool> finished;
};

AdDelegateEvents& Events() { return engine::AppState<AdDelegateEvents>(); }

}  // namespace

std::string_view Name(AdDelegateState state) {
    switch (state) {
        case AdDelegateState::Free:
            return "Free";
        case AdDelegateState::Loading:
            return "Loading";
        case AdDelegateState::Loaded:
            return "Loaded";
        case AdDelegateState::Showing:
            return "Showing";
    }
    return "Unknown";
}

AdDelegate::AdDelegate(std::string placement, std::string placementId)
    : placement(std::move(placement)), placementId(std::move(placementId)) {}

AdDelegate::AdDelegate() : isMultiplexer(true) {}

engine::Event<>& AdDelegate::OnAdStarted() { return Events().started; }
engine::Event<bool>& AdDelegate::OnAdFinished() { return Events().finished; }

bool AdDelegate::BeginLoad() {
    if (State() != AdDelegateState::Free) return false;
    SetState(AdDelegateState::Loading);
    return true;
}

void AdDelegate::TriggerAdStarted() {
    OnAdStarted().Raise();
    SetState(AdDelegateState::Showing);
}

void AdDelegate::TriggerAdFinished(bool reward) {
    OnAdFinished().Raise(reward);
    SetState(AdDelegateState::Free);
}

engine::Routine AdDelegate::ShowSequence(std::function<void()> present, std::function<bool()> rewarded) {
    // The lock gives null for a delegate that no shared_ptr owns.
    auto self = weak_from_this().lock();
    ENGINE_ASSERT(self, "create ad delegates with std::make_shared so that a show can keep its delegate alive");
    return RunShowSequence(std::move(self), std::move(present), std::move(rewarded));
}

// Static on purpose: a coroutine keeps its parameters in its frame, so `self` holds the delegate
// until the routine is destroyed. A member coroutine would keep only a bare `this`.
engine::Routine AdDelegate::RunShowSequence(std::shared_ptr<AdDelegate> self, std::function<void()> present,
                                            std::function<bool()> rewarded) {
    if (!self->IsReady()) co_return;
    present();
    self->TriggerAdStarted();
    while (self->State() == AdDelegateState::Showing) co_yield nullptr;
    // Any move away from Showing ends the wait above. An empty `rewarded` reports false.
    self->TriggerAdFinished(rewarded ? rewarded() : false);
}

}  // namespace Tarvo::Core::Ads
