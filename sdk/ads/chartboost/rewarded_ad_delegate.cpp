/*
 * Ties the network's rewarded-video signals to one delegate and keeps a video loading for it. The
 * constructor subscribes first, so the delegate hears the answer to each request LoadAd makes.
 * ShowAd gives the base class's ShowSequence a step that starts the video and a step that reads
 * the reward flag, which the completion signal sets in between.
 */
#include "sdk/ads/chartboost/rewarded_ad_delegate.hpp"

#include "platform/chartboost/chartboost.hpp"

namespace Tarvo::Ads::CB {

using Core::Ads::AdDelegateState;
using platform::chartboost::CBImpressionError;
using platform::chartboost::CBLocation;
using platform::chartboost::Chartboost;

RewardedAdDelegate::RewardedAdDelegate(const CBLocation& location, std::string placement)
    : ChartboostAdDelegate(location, std::move(placement)) {
    // The signal carries the location it concerns, and comparing addresses picks out this
    // delegate's own.
    Listen(Chartboost::didCompleteRewardedVideo(), [this](const CBLocation* completed, std::int32_t) {
        if (completed == &Location) grantReward_ = true;
    });
    Listen(Chartboost::didCloseRewardedVideo(), [this](const CBLocation* closed) { OnClosed(closed); });
    Listen(Chartboost::didFailToLoadRewardedVideo(), [this](const CBLocation* failed, CBImpressionError error) {
        OnFailed(failed, error, "Chartboost Interstitial Failed to load : ");
    });
    Listen(Chartboost::didCacheRewardedVideo(),
           [this](const CBLocation* cached) { OnCached(cached, "Chartboost Rewarded loaded: "); });
}

bool RewardedAdDelegate::IsReady() { return Chartboost::hasRewardedVideo(Location); }

void RewardedAdDelegate::LoadAd() {
    // The network first: a delegate that could not reach it stays free for the next turn.
    EnsureChartboost();
    if (!BeginLoad()) return;
    Chartboost::cacheRewardedVideo(Location);
}

engine::Routine RewardedAdDelegate::ShowAd() {
    return ShowSequence(
        [this] {
            // A completion of an earlier show must not reward this one.
            grantReward_ = false;
            Chartboost::showRewardedVideo(Location);
        },
        [this] { return grantReward_; });
}

std::shared_ptr<RewardedAdDelegate> RewardedAdDelegate::StartLoading() {
    auto self = SharedSelf<RewardedAdDelegate>();
    // The coroutine holds a shared pointer to the delegate, so the delegate lives at least as long
    // as its loop.
    loop_ = HostLoop(loop_, LoadLoop(self));
    return self;
}

engine::Routine RewardedAdDelegate::LoadLoop(std::shared_ptr<RewardedAdDelegate> self) {
    // Waiting before the first turn puts the turns at about 5, 10 and 15 seconds.
    co_yield engine::WaitForSeconds{5};
    for (;;) {
        self->LoadTurn();
        co_yield engine::WaitForSeconds{5};
    }
}

}  // namespace Tarvo::Ads::CB
