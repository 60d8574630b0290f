// One loadable, showable ad unit of one network (an interstitial or a rewarded video at
// one placement), and the class-wide events that tell the rest of the SDK an ad is on
// screen. The ads module and the waterfall work only against this type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/event.hpp"
#include "engine/core/routine.hpp"

namespace Tarvo::Core::Ads {

enum class AdDelegateState : std::int32_t { Free = 0, Loading = 1, Loaded = 2, Showing = 3 };
// "Free", "Loading", "Loaded", "Showing".
std::string_view Name(AdDelegateState state);

// Delegates are shared objects (std::make_shared): a show keeps its delegate alive until it ends.
class AdDelegate : public std::enable_shared_from_this<AdDelegate> {
public:
    AdDelegate(std::string placement, std::string placementId);
    virtual ~AdDelegate() = default;
    AdDelegate(const AdDelegate&) = delete;
    AdDelegate& operator=(const AdDelegate&) = delete;

    // Raised by whichever delegate starts showing; usable before any delegate exists.
    static engine::Event<>& OnAdStarted();
    // Raised with whether a rewarded video was watched to its end.
    static engine::Event<bool>& OnAdFinished();

    // This delegate's priority minus the other's; every ad delegate's priority is 0.
    std::int32_t CompareTo(const AdDelegate& other) const { return _priority - other._priority; }

    virtual AdDelegateState State() const { return state_; }
    virtual void SetState(AdDelegateState state) { state_ = state; }
    // Whether an ad of this unit is on screen; a unit combining several delegates answers
    // for all of them, since its own state never changes.
    virtual bool IsShowing() const { return State() == AdDelegateState::Showing; }
    // The state a player sees of this unit: a single delegate's own State(); a unit that
    // combines several answers for them.
    virtual AdDelegateState PublishedState() { return State(); }

    // Asks the network each time; independent of State().
    virtual bool IsReady() = 0;
    // Requests an ad from the network and moves to Loading; does nothing unless Free.
    virtual void LoadAd() = 0;
    // A routine the caller waits on: ends at once, raising no event, when the unit is not
    // ready; otherwise ends when the ad has been closed.
    virtual engine::Routine ShowAd() = 0;
    // Stops a repeating load loop of the delegate's own, if it has one.
    virtual void StopLoading() = 0;

    // The network-side identifier of the unit.
    const std::string& PlacementId() const { return placementId; }
    bool IsMultiplexer() const { return isMultiplexer; }

    std::string placement;
    std::string network;
    std::int32_t cacheCount = 0;
    std::int32_t cacheLimit = 0;

protected:
    // The multiplexer's constructor.
    AdDelegate();

    // The state step of every LoadAd: Free moves to Loading and the answer is true; in any
    // other state nothing changes and no request may be sent.
    bool BeginLoad();
    // Raises OnAdStarted, then moves to Showing.
    void TriggerAdStarted();
    // Raises OnAdFinished(reward), then moves to Free: subscribers still see the old state.
    void TriggerAdFinished(bool reward);

    // The show every network shares: nothing when not ready; else `present` puts the ad on
    // screen, the start is announced, the routine waits a frame at a time while the
    // delegate is Showing, and the finish is announced with `rewarded()`.
    engine::Routine ShowSequence(std::function<void()> present, std::function<bool()> rewarded);

    std::string placementId;
    bool isMultiplexer = false;

private:
    static engine::Routine RunShowSequence(std::shared_ptr<AdDelegate> self, std::function<void()> present,
                                           std::function<bool()> rewarded);

    AdDelegateState state_ = AdDelegateState::Free;
    const std::int32_t _priority = 0;
};

}  // namespace Tarvo::Core::Ads
