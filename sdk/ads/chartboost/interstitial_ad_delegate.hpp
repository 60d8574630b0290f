// An interstitial of the advertising network at one location.
#pragma once

#include "engine/core/routine.hpp"
#include "sdk/ads/chartboost/chartboost_ad_delegate.hpp"

namespace Tarvo::Ads::CB {

class InterstitialAdDelegate final : public ChartboostAdDelegate {
public:
    InterstitialAdDelegate(const platform::chartboost::CBLocation& location, std::string placement);

    bool IsReady() override;
    void LoadAd() override;
    engine::Routine ShowAd() override;
    void StopLoading() override { StopCaching(); }

    // Starts the delegate's own load loop on the SDK manager: a load at once, then every
    // 5 seconds of game time while IsCaching. Returns the delegate.
    std::shared_ptr<InterstitialAdDelegate> StartLoading();
    // The loop ends at its next turn.
    void StopCaching() { isCaching_ = false; }
    bool IsCaching() const { return isCaching_; }

private:
    static engine::Routine LoadLoop(std::shared_ptr<InterstitialAdDelegate> self);

    bool isCaching_ = false;
    engine::RoutineHandle loop_;
};

}  // namespace Tarvo::Ads::CB
