// A banner of one network, and the class-wide banner state: the banner on screen and the
// banner (and position) each scene location wants.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/event.hpp"
#include "engine/core/math.hpp"
#include "sdk/ads/ad_delegate.hpp"

namespace Tarvo::Core::Ads {

// Banners are shared objects (std::make_shared), so the active banner can be tracked weakly.
class BannerDelegate : public std::enable_shared_from_this<BannerDelegate> {
public:
    // Clockwise from the top centre.
    enum class Position : std::int32_t {
        None = 0,
        TopCenter = 1,
        TopRight = 2,
        CenterRight = 3,
        BottomRight = 4,
        BottomCenter = 5,
        BottomLeft = 6,
        CenterLeft = 7,
        TopLeft = 8
    };

    BannerDelegate(std::string placement, std::int32_t priority);
    virtual ~BannerDelegate() = default;
    BannerDelegate(const BannerDelegate&) = delete;
    BannerDelegate& operator=(const BannerDelegate&) = delete;

    // Raised with the position and the banner's rectangle on screen once it is visible.
    static engine::Event<Position, engine::Rect>& OnBannerShown();
    static engine::Event<>& OnBannerHidden();
    // Written by the ads module only; created once, never replaced.
    static std::map<std::string, std::shared_ptr<BannerDelegate>, std::less<>>& SceneLocationToBanner();
    static std::map<std::string, Position, std::less<>>& SceneLocationToPosition();
    // The banner on screen, or none.
    static std::shared_ptr<BannerDelegate> ActiveBanner();

    virtual AdDelegateState State() const { return state_; }
    virtual void SetState(AdDelegateState state) { state_ = state; }

    // Puts the banner on screen; an implementation calls TriggerBannerShown once it is visible.
    virtual void Show(Position position) = 0;
    // In screen coordinates; all zero when the network gives none.
    virtual engine::Rect GetRectOnScreen() = 0;
    // An implementation calls TriggerBannerHidden once the banner is gone.
    virtual void Hide() = 0;

    std::int32_t priority() const { return _priority; }

protected:
    // Announces the banner, makes it the active one and moves it to Showing. The network
    // name is accepted for the adapters' sake and not used.
    void TriggerBannerShown(std::string_view adNetwork, Position position);
    // Announces the removal; clears the active banner only when it is this one.
    void TriggerBannerHidden();

    std::string placement;

private:
    AdDelegateState state_ = AdDelegateState::Free;
    const std::int32_t _priority;
};

}  // namespace Tarvo::Core::Ads
