// A recording ads module for the tests: ad units whose readiness and close the test
// controls, a unit that combines delegates as a waterfall does, and a banner that notes
// where it was shown. The module publishes its units through the remote-switch gates.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/assets/config_asset.hpp"
#include "sdk/ads/ads_core.hpp"
#include "sdk/core/proxy_analytics_core.hpp"

namespace ads_test {

using Tarvo::Core::Ads::AdDelegate;
using Tarvo::Core::Ads::AdDelegateState;
using Tarvo::Core::Ads::BannerDelegate;

// Showing goes through the base's ShowSequence, so a test sees the real order of states and
// events, with Close standing in for the player. The callbacks capture `this`, so the unit must
// outlive a running show.
class RecordingAdUnit final : public AdDelegate {
public:
    explicit RecordingAdUnit(std::string placement) : AdDelegate(std::move(placement), "recording") {}

    // Independent of the state: a load does not set it and a show does not clear it, so the test
    // changes it by hand.
    bool ready = true;
    int shows = 0;

    bool IsReady() override { return ready; }
    // Begins a load that nothing in this class completes; the test has to move the state on.
    void LoadAd() override { BeginLoad(); }
    engine::Routine ShowAd() override {
        return ShowSequence([this] { ++shows; }, [this] { return watchedToEnd_; });
    }
    void StopLoading() override {}

    // The player closes the ad; the show ends at the next frame's routine step.
    void Close(bool watchedToEnd = false) {
        // The flag is set before the state changes, so whatever reacts to the change already reads
        // the right reward. Calling Close without an argument clears a true left by an earlier
        // show.
        watchedToEnd_ = watchedToEnd;
        SetState(AdDelegateState::Free);
    }

private:
    bool watchedToEnd_ = false;
};

// Stands for its delegates, as a waterfall does: its own state never changes.
class CombiningAdUnit final : public AdDelegate {
public:
    explicit CombiningAdUnit(std::vector<std::shared_ptr<RecordingAdUnit>> delegates)
        : delegates_(std::move(delegates)) {}

    // Asks the delegates, since the unit's own state says nothing about a show. With no delegates
    // it is neither showing nor ready.
    bool IsShowing() const override {
        for (const auto& delegate : delegates_)
            if (delegate->IsShowing()) return true;
        return false;
    }
    bool IsReady() override {
        for (const auto& delegate : delegates_)
            if (delegate->IsReady()) return true;
        return false;
    }
    void LoadAd() override {}
    engine::Routine ShowAd() override { return Show(delegates_); }
    void StopLoading() override {}

private:
    // Static, with the list taken by value: the coroutine keeps its own copy and its shared
    // pointers, so the delegates stay alive even if the combining unit goes away during the show.
    static engine::Routine Show(std::vector<std::shared_ptr<RecordingAdUnit>> delegates) {
        for (const auto& delegate : delegates)
            if (delegate->IsReady()) {
                // The first ready delegate in list order is shown and the search stops. With the
                // second and third of three ready, only the second gets a ShowAd call. If none is
                // ready, the routine ends without yielding.
                auto show = delegate->ShowAd();
                co_yield show;
                co_return;
            }
    }
    std::vector<std::shared_ptr<RecordingAdUnit>> delegates_;
};

class RecordingBanner final : public BannerDelegate {
public:
    // Keeps a reference to the caller's list, which must outlive the banner.
    explicit RecordingBanner(std::string name, std::vector<std::string>& record)
        : BannerDelegate(std::move(name), 1), record_(record) {}

    void Show(Position position) override {
        // Recorded before the shown event is triggered, so a listener already finds the entry. The
        // position is written as its enum number.
        record_.push_back("Show " + placement + " at " + std::to_string(static_cast<int>(position)));
        TriggerBannerShown("recording", position);
    }
    engine::Rect GetRectOnScreen() override { return {}; }
    void Hide() override {
        record_.push_back("Hide " + placement);
        TriggerBannerHidden();
    }

private:
    std::vector<std::string>& record_;
};

class RecordingAdsModule final : public Tarvo::Core::Modules::Ads_Core {
public:
    std::string_view TypeName() const override { return "RecordingAdsModule"; }

    // Must stay declared before `banner`, whose initialiser takes a reference to it. A banner
    // pointer kept after the module is gone would refer to a destroyed list.
    std::vector<std::string> bannerRecord;
    std::shared_ptr<RecordingAdUnit> interstitial = std::make_shared<RecordingAdUnit>("default");
    std::shared_ptr<RecordingAdUnit> rewarded = std::make_shared<RecordingAdUnit>("rewarded");
    std::shared_ptr<RecordingBanner> banner = std::make_shared<RecordingBanner>("default", bannerRecord);
    // Published instead of `interstitial` when set before the module starts.
    std::shared_ptr<AdDelegate> interstitialToPublish;

    // The units are published through the base's gated calls, not by calling the overrides below
    // directly, so a test can see a gate hold a unit back. The instance is set before the gates
    // run.
    void Init(Tarvo::TarvoManager& manager) override {
        Ads_Core::Init(manager);
        SetInstance(this);
        InitInterstitialAds();
        InitRewardedAds();
        InitBannerAds();
    }

    using Ads_Core::Banner;
    using Ads_Core::Interstitial;
    using Ads_Core::ResetInterstitialTime;
    using Ads_Core::RewardedAd;

protected:
    // Loading the asset does not make this module the instance; that waits for Init. RecordingPeer
    // differs and registers itself on load.
    void OnLoad() override {}
    void InitInterstitial() override {
        SetInterstitial(interstitialToPublish ? interstitialToPublish : std::shared_ptr<AdDelegate>(interstitial));
    }
    void InitRewarded() override { SetRewardedAd(rewarded); }
    void InitBanner() override { SetBanner(banner); }
};

// A proxy-network implementation whose peer status the test sets.
class RecordingPeer final : public Tarvo::Core::Modules::ProxyAnalytics_Core {
public:
    std::string_view TypeName() const override { return "RecordingPeer"; }
    bool activePeer = true;
    float consentSeconds = 0;
    bool consentFinished = false;

protected:
    void OnLoad() override { SetInstance(this); }
    engine::Routine OnShowDialogboxAsync(const std::optional<std::string>&,
                                         const std::optional<std::string>&) override {
        return Consent(*this);
    }
    // Opting out runs the same timed routine as the dialog, so `consentFinished` does not tell
    // which of the two ended.
    engine::Routine OnPeerOptOutAsync() override { return Consent(*this); }
    bool IsActivePeer_() override { return activePeer; }

private:
    // Holds a reference to the peer, which must outlive the routine. Set `consentSeconds` before
    // starting it. Nothing here resets `consentFinished`, so clear it before checking a second
    // run.
    static engine::Routine Consent(RecordingPeer& self) {
        const engine::WaitForSecondsRealtime wait{self.consentSeconds};
        co_yield wait;
        self.consentFinished = true;
    }
};

// Extra fields become settings of the loaded asset, but "type" and "name" are overwritten whatever
// the caller passes. The type is registered before the load that names it. The result is null if
// the loaded asset is not a RecordingAdsModule.
inline RecordingAdsModule* LoadRecordingAds(nlohmann::json fields = nlohmann::json::object()) {
    engine::ConfigAssets::RegisterType<RecordingAdsModule>("RecordingAdsModule");
    fields["type"] = "RecordingAdsModule";
    fields["name"] = "RecordingAds";
    return dynamic_cast<RecordingAdsModule*>(
        engine::ConfigAssets::LoadFromJson("test/RecordingAds.json", fields.dump()));
}

inline RecordingPeer* LoadRecordingPeer() {
    engine::ConfigAssets::RegisterType<RecordingPeer>("RecordingPeer");
    return dynamic_cast<RecordingPeer*>(
        engine::ConfigAssets::LoadFromJson("test/RecordingPeer.json", R"({"type": "RecordingPeer", "name": "Peer"})"));
}

}  // namespace ads_test
