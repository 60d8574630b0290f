/*
 * Loads and shows interstitials for one location. StartLoading hosts a loop that tries a load
 * every five seconds; the network's events, subscribed in the constructor, then move the state,
 * and ShowAd hands the actual show to ShowSequence as its start step.
 */
#include "sdk/ads/chartboost/interstitial_ad_delegate.hpp"

#include "engine/core/log.hpp"
#include "platform/chartboost/chartboost.hpp"

namespace Tarvo::Ads::CB {

using Core::Ads::AdDelegateState;
using platform::chartboost::CBImpressionError;
using platform::chartboost::CBLocation;
using platform::chartboost::Chartboost;

InterstitialAdDelegate::InterstitialAdDelegate(const CBLocation& location, std::string placement)
    : ChartboostAdDelegate(location, std::move(placement)) {
    // The handlers capture a bare `this`; Listen's liveness check keeps them from running after
    // the delegate is destroyed.
    Listen(Chartboost::didCloseInterstitial(), [this](const CBLocation* closed) { OnClosed(closed); });
    Listen(Chartboost::didFailToLoadInterstitial(), [this](const CBLocation* failed, CBImpressionError error) {
        OnFailed(failed, error, "Failed to load Chartboost : ");
    });
    Listen(Chartboost::didCacheInterstitial(),
           [this](const CBLocation* cached) { OnCached(cached, "Chartboost Interstitial loaded: "); });
    SetState(AdDelegateState::Free);
}

bool InterstitialAdDelegate::IsReady() { return Chartboost::hasInterstitial(Location); }

void InterstitialAdDelegate::LoadAd() {
    // The network first: a delegate that could not reach it stays free for the next turn.
    EnsureChartboost();
    // When BeginLoad refuses, no cache request is sent, and the loop simply asks again on its next
    // turn.
    if (!BeginLoad()) return;
    engine::Debug::Log("Chartboost Loading Interstitial");
    Chartboost::cacheInterstitial(Location);
}

engine::Routine InterstitialAdDelegate::ShowAd() {
    return ShowSequence(
        [this] {
            Chartboost::showInterstitial(Location);
            // Showing before the start is announced, so its listeners see the ad on screen.
            SetState(AdDelegateState::Showing);
        },
        nullptr);
}

// Needs a delegate already owned by a shared_ptr, since SharedSelf relies on shared_from_this. The
// flag is set before the loop is created, because LoadLoop tests it first and would otherwise end
// without a single load.
std::shared_ptr<InterstitialAdDelegate> InterstitialAdDelegate::StartLoading() {
    isCaching_ = true;
    auto self = SharedSelf<InterstitialAdDelegate>();
    loop_ = HostLoop(loop_, LoadLoop(self));
    return self;
}

// Holds `self` by value, so the delegate stays alive as long as the loop does. Clearing isCaching_
// is noticed only after the current wait, up to five seconds later.
engine::Routine InterstitialAdDelegate::LoadLoop(std::shared_ptr<InterstitialAdDelegate> self) {
    while (self->isCaching_) {
        self->LoadTurn();
        co_yield engine::WaitForSeconds{5};
    }
}

}  // namespace Tarvo::Ads::CB
