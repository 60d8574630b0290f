// The ads module: the class-wide entry points through which the game asks for adverts and
// the SDK manager passes scene locations, the rules that decide whether an interstitial
// may show now, the show routines under the please-wait overlay, the pacing timer and the
// banner placement by scene location. A concrete ads module derives from it, publishes
// itself as Instance in its Init and builds the units through the gates.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"
#include "sdk/ads/ad_delegate.hpp"
#include "sdk/ads/banner_delegate.hpp"
#include "sdk/core/module.hpp"

namespace engine {
class Component;
}

namespace Tarvo::Core::Modules {

class Ads_Core : public Module {
public:
    using BoolDelegate = std::function<bool()>;

    // Seconds between interstitials when no remote value has arrived; replaced by the remote
    // value each time the pacing timer starts.
    std::int32_t interstitialTimeInterval = 30;

    // The running ads module; none until a concrete module has started.
    static Ads_Core* Instance();

    // Returns at once; the show runs on the SDK manager. `afterAd` runs exactly once,
    // whether or not an advert was shown: during the call when none can be.
    static void ShowInterstitial(std::function<void()> afterAd = nullptr);
    // The same show as a routine for a caller that waits on it.
    static engine::Routine ShowInterstitialAsync(std::function<void()> afterAd = nullptr);
    // `afterAd` receives whether the video was watched to the end, at most once: false
    // during the call without a rewarded unit or while another ad is on screen, the
    // network's flag once the video has closed, and never when no video could be shown.
    static void ShowRewarded(std::function<void(bool)> afterAd);

    // Whether an interstitial may be shown now; a refusal writes its reason to the log,
    // except the game's own veto.
    static bool CanShowInterstitial();
    static bool IsInterstitialReady();
    static bool IsRewardedAdReady();
    static bool IsAnyAdShowing();
    bool CanShowBanner();

    // Binds a scene location to a banner position and, optionally, a banner other than the
    // published one; applied at once when it is the manager's current location.
    static void RegisterBannerSceneLocation(const std::string& sceneLocation, Ads::BannerDelegate::Position position,
                                            std::shared_ptr<Ads::BannerDelegate> banner = nullptr);
    // Called by the SDK manager for every scene location.
    static void RegisterSceneLocation(const std::string& location);

    // The game's vetoes on interstitials and banners.
    static const BoolDelegate& CanShowInterstitialAd_Delegate();
    static void SetCanShowInterstitialAd_Delegate(BoolDelegate veto);
    static const BoolDelegate& CanShowBannerAd_Delegate();
    static void SetCanShowBannerAd_Delegate(BoolDelegate veto);
    // Set whenever the analytics module reports a level start (`Analytics_Core::levelStarted`).
    static bool LevelStartedOnce();
    static void SetLevelStartedOnce(bool started);
    static bool IsFirstLaunch();
    static void SetIsFirstLaunch(bool firstLaunch);

    // Publishes "Ads_Core.interstitialTimeInterval", "Ads_Core.IsAnyAdShowing",
    // "Ads_Core.InterstitialState" and "Ads_Core.RewardedState" (each unit's published
    // state, "(none)" without the unit), and the
    // operations CanShowInterstitial, IsInterstitialReady and IsRewardedAdReady, each of
    // which keeps its answer in the field of the same name.
    static void RegisterWithInspector(engine::Component& owner);

protected:
    static void SetInstance(Ads_Core* instance);

    // The published units, for the concrete module.
    static const std::shared_ptr<Ads::AdDelegate>& Interstitial();
    static void SetInterstitial(std::shared_ptr<Ads::AdDelegate> unit);
    static const std::shared_ptr<Ads::AdDelegate>& RewardedAd();
    static void SetRewardedAd(std::shared_ptr<Ads::AdDelegate> unit);
    static const std::shared_ptr<Ads::BannerDelegate>& Banner();
    static void SetBanner(std::shared_ptr<Ads::BannerDelegate> banner);
    static void SetIsAnyAdShowing(bool showing);

    // Each builds its unit on Instance when the matching remote switch is on. The switches
    // are read at this moment only: a value arriving later waits for the next launch.
    static void InitInterstitialAds();
    static void InitRewardedAds();
    static void InitBannerAds();
    // Starts the pacing timer: the next interstitial waits `time` seconds when positive,
    // else the remote interval (which is kept in interstitialTimeInterval).
    void ResetInterstitialTime(float time);

    // Build and publish the interstitial, rewarded and banner units.
    virtual void InitInterstitial() = 0;
    virtual void InitRewarded() = 0;
    virtual void InitBanner() = 0;

    // Reads "interstitialTimeInterval"; subclasses read their fields after calling this.
    void Deserialize(const nlohmann::json& fields) override;

private:
    static engine::Routine RewardedRoutine(std::function<void(bool)> afterAd);
    static bool AnUnitIsShowing();

    struct AdsState;
    static AdsState& State();
};

}  // namespace Tarvo::Core::Modules
