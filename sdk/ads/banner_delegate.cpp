/*
 * Holds one set of banner state for the whole class: the shown and hidden events, the two
 * scene-location maps and the active banner. A network's banner reports through TriggerBannerShown
 * and TriggerBannerHidden, which raise the event first, then update the active banner and last the
 * delegate's own state. ActiveBanner reads that record back.
 */
#include "sdk/ads/banner_delegate.hpp"

#include "engine/core/app_state.hpp"
#include "engine/core/assert.hpp"

namespace Tarvo::Core::Ads {
namespace {

struct BannerState {
    engine::Event<BannerDelegate::Position, engine::Rect> shown;
    engine::Event<> hidden;
    std::map<std::string, std::shared_ptr<BannerDelegate>, std::less<>> sceneLocationToBanner;
    std::map<std::string, BannerDelegate::Position, std::less<>> sceneLocationToPosition;
    // Weak, so being active does not keep a banner alive; once its last owner lets go,
    // ActiveBanner returns null.
    std::weak_ptr<BannerDelegate> activeBanner;
};

BannerState& Shared() { return engine::AppState<BannerState>(); }

}  // namespace

BannerDelegate::BannerDelegate(std::string placement, std::int32_t priority)
    : placement(std::move(placement)), _priority(priority) {}

engine::Event<BannerDelegate::Position, engine::Rect>& BannerDelegate::OnBannerShown() { return Shared().shown; }
engine::Event<>& BannerDelegate::OnBannerHidden() { return Shared().hidden; }

std::map<std::string, std::shared_ptr<BannerDelegate>, std::less<>>& BannerDelegate::SceneLocationToBanner() {
    return Shared().sceneLocationToBanner;
}

std::map<std::string, BannerDelegate::Position, std::less<>>& BannerDelegate::SceneLocationToPosition() {
    return Shared().sceneLocationToPosition;
}

std::shared_ptr<BannerDelegate> BannerDelegate::ActiveBanner() { return Shared().activeBanner.lock(); }

void BannerDelegate::TriggerBannerShown(std::string_view /*adNetwork*/, Position position) {
    ENGINE_ASSERT(!weak_from_this().expired(), "create banner delegates with std::make_shared");
    OnBannerShown().Raise(position, GetRectOnScreen());
    Shared().activeBanner = weak_from_this();
    SetState(AdDelegateState::Showing);
}

void BannerDelegate::TriggerBannerHidden() {
    OnBannerHidden().Raise();
    auto& active = Shared().activeBanner;
    // If banner B was shown while A was active, A's later hide finds B here and leaves it active.
    // An expired reference locks to null and matches no banner.
    if (active.lock().get() == this) active.reset();
    SetState(AdDelegateState::Free);
}

}  // namespace Tarvo::Core::Ads
