// What the interstitial and rewarded delegates of the advertising network share: the
// location they cache and show, and the way the network's class-wide events move them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/event.hpp"
#include "engine/core/routine.hpp"
#include "platform/chartboost/cb_impression_error.hpp"
#include "platform/chartboost/cb_location.hpp"
#include "sdk/ads/ad_delegate.hpp"

namespace Tarvo::Ads::CB {

// Creates the network's object when it is not there yet; every cache request goes through it.
void EnsureChartboost();

class ChartboostAdDelegate : public Core::Ads::AdDelegate {
public:
    const platform::chartboost::CBLocation& Location;

protected:
    ChartboostAdDelegate(const platform::chartboost::CBLocation& location, std::string placement);

    // Subscribes `handler` for good; it is not called once this delegate is gone.
    template <class... Args, class Handler>
    void Listen(engine::Event<Args...>& event, Handler handler) {
        event.Subscribe([alive = std::weak_ptr<const bool>(alive_), handler = std::move(handler)](Args... args) {
            if (!alive.expired()) handler(args...);
        });
    }

    // Each acts for the delegate's own location only: another location's outcome says
    // nothing of this one, and taking it would leave a waterfall entry Loaded with no
    // advert, never to load again. One on screen leaves Showing only through its own close
    // event, so the advert is never reported finished early.
    void OnCached(const platform::chartboost::CBLocation* location, std::string_view logPrefix);
    void OnFailed(const platform::chartboost::CBLocation* location, platform::chartboost::CBImpressionError error,
                  std::string_view logPrefix);
    void OnClosed(const platform::chartboost::CBLocation* location);

    // One turn of an own load loop: a failure to reach the network is logged and the
    // loop goes on.
    void LoadTurn();
    // Starts `loop` on the SDK manager unless `running` still runs; the handle to keep.
    static engine::RoutineHandle HostLoop(engine::RoutineHandle running, engine::Routine loop);

    template <class Self>
    std::shared_ptr<Self> SharedSelf() {
        return std::static_pointer_cast<Self>(shared_from_this());
    }

private:
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace Tarvo::Ads::CB
