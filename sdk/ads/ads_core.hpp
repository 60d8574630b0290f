// The ads module: the class-wide entry points through which the game asks for adverts and
// the SDK manager passes scene locations. A concrete ads module derives from it, builds the
// ad units and publishes itself as Instance in its Init.
#pragma once

#include <functional>
#include <string>

#include "engine/core/object.hpp"
#include "sdk/core/module.hpp"

namespace Tarvo::Core::Modules {

class Ads_Core : public Module {
public:
    using BoolDelegate = std::function<bool()>;

    // The running ads module; none until a concrete module has started.
    static Ads_Core* Instance();

    // Returns at once; `afterAd` runs exactly once, whether or not an advert was shown.
    static void ShowInterstitial(std::function<void()> afterAd = nullptr);
    // `afterAd` receives whether the video was watched to the end.
    static void ShowRewarded(std::function<void(bool)> afterAd);
    // Called by the SDK manager for every scene location.
    static void RegisterSceneLocation(const std::string& location);

    // The game's vetoes on interstitials and banners.
    static const BoolDelegate& CanShowInterstitialAd_Delegate();
    static void SetCanShowInterstitialAd_Delegate(BoolDelegate veto);
    static const BoolDelegate& CanShowBannerAd_Delegate();
    static void SetCanShowBannerAd_Delegate(BoolDelegate veto);
    // Set by the analytics module whenever a level starts.
    static bool LevelStartedOnce();
    static void SetLevelStartedOnce(bool started);
    static bool IsFirstLaunch();
    static void SetIsFirstLaunch(bool firstLaunch);

protected:
    static void SetInstance(Ads_Core* instance);

    // Build and publish the interstitial, rewarded and banner units.
    virtual void InitInterstitial() = 0;
    virtual void InitRewarded() = 0;
    virtual void InitBanner() = 0;

private:
    struct AdsState;
    static AdsState& State();
};

}  // namespace Tarvo::Core::Modules
