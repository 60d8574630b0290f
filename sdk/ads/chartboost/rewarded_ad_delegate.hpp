// A rewarded video of the advertising network at one location.
#pragma once

#include "engine/core/routine.hpp"
#include "sdk/ads/chartboost/chartboost_ad_delegate.hpp"

namespace Tarvo::Ads::CB {

class RewardedAdDelegate final : public ChartboostAdDelegate {
public:
    RewardedAdDelegate(const platform::chartboost::CBLocation& location, std::string placement);

    bool IsReady() override;
    void LoadAd() override;
    // The finish event carries whether this show's video was watched to its end.
    engine::Routine ShowAd() override;
    // The rewarded load loop cannot be stopped.
    void StopLoading() override {}

    // Starts the delegate's own load loop on the SDK manager: after 5 seconds of game time,
    // a load every 5 seconds for the rest of the run. Returns the delegate.
    std::shared_ptr<RewardedAdDelegate> StartLoading();

private:
    static engine::Routine LoadLoop(std::shared_ptr<RewardedAdDelegate> self);

    bool grantReward_ = false;
    engine::RoutineHandle loop_;
};

}  // namespace Tarvo::Ads::CB
