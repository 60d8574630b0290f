#include "sdk/ads/ads_core.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/app_state.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "sdk/ads/vast_ads_core.hpp"
#include "sdk/analytics/analytics_core.hpp"
#include "sdk/core/module_slot.hpp"
#include "sdk/core/proxy_analytics_core.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/remote/rc_variable.hpp"
#include "sdk/ui/async_operation_ui.hpp"

namespace Tarvo::Core::Modules {
namespace {

using Ads::AdDelegate;
using Ads::BannerDelegate;
using RemoteConfiguration::RC_Variable;

constexpr float kOverlayTimeLimit = 5;
constexpr const char* kAnotherAdShowing = "Already another ad is showing. Try again after this ad finishes";

// Local date and time to the second, ISO 8601 ("2025-03-01T14:05:30").
std::string FormatLocalTime(std::int64_t ticks) {
    constexpr std::int64_t kTicksPerDay = 86'400 * engine::DateTime::TicksPerSecond;
    constexpr std::int64_t kDaysFromYearOneTo1970 = 719'162;
    // The ticks are split into whole days and the seconds of the day. The day count starts in year
    // one while sys_days starts in 1970, hence the subtraction. Second 50730 of a day, for
    // example, gives 50730 / 3600 = 14 hours, 845 % 60 = 5 minutes and 30 seconds.
    const std::int64_t day = ticks / kTicksPerDay;
    const std::int64_t second = (ticks % kTicksPerDay) / engine::DateTime::TicksPerSecond;
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day - kDaysFromYearOneTo1970}}};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), second / 3600,
                       second / 60 % 60, second % 60);
}

// Without a manager the overlay gets a null parent.
engine::GameObject* OverlayParent() {
    auto* manager = TarvoManager::Instance();
    return manager ? manager->gameObject() : nullptr;
}

// Unsubscribes when the show ends, also when its routine is stopped.
class FinishSubscription {
public:
    explicit FinishSubscription(std::function<void(bool)> handler)
        : token_(AdDelegate::OnAdFinished().Subscribe(std::move(handler))) {}
    ~FinishSubscription() { AdDelegate::OnAdFinished().Unsubscribe(token_); }
    // A copy would hold the same token and unsubscribe it a second time, so copying is ruled out.
    FinishSubscription(const FinishSubscription&) = delete;
    FinishSubscription& operator=(const FinishSubscription&) = delete;

private:
    engine::SubscriptionToken token_;
};

std::string Flag(bool value) { return value ? "true" : "false"; }

std::string PublishedStateName(const std::shared_ptr<AdDelegate>& unit) {
    return unit ? std::string(Name(unit->PublishedState())) : std::string("(none)");
}

}  // namespace

// Made on first use; the manager passes locations here from then on, and the analytics
// module its level starts.
struct Ads_Core::AdsState {
    AdsState() {
        TarvoManager::SetLocationReceiver(TarvoManager::LocationReceiver::Ads,
                                          [](const std::string& location) { RegisterSceneLocation(location); });
        Analytics_Core::levelStarted().Subscribe([] { SetLevelStartedOnce(true); });
    }
    engine::Ref<Ads_Core> instance;
    BoolDelegate canShowInterstitial;
    BoolDelegate canShowBanner;
    bool levelStartedOnce = false;
    bool isFirstLaunch = false;
    bool isAnyAdShowing = false;
    std::shared_ptr<AdDelegate> interstitial;
    std::shared_ptr<AdDelegate> rewardedAd;
    std::shared_ptr<BannerDelegate> banner;

    // The remote variables are looked up once, but Value is called at each use, with the argument
    // as the fallback.
    RC_Variable<std::int32_t>& interstitial_time_interval =
        RC_Variable<std::int32_t>::Get("interstitial_time_interval");
    RC_Variable<bool>& enable_interstitial_ads = RC_Variable<bool>::Get("enable_interstitial_ads");
    RC_Variable<bool>& enable_rewarded_ads = RC_Variable<bool>::Get("enable_rewarded_ads");
    RC_Variable<bool>& enable_banner_ads = RC_Variable<bool>::Get("enable_banner_ads");

    // Pacing runs on the application's monotonic real-time clock, so a change of the
    // device's wall clock neither blocks adverts nor skips the wait; the local date and time
    // is kept only for the refusal message.
    double nextInterstitialRealtime = -std::numeric_limits<double>::infinity();
    // ResetInterstitialTime writes this together with the deadline above, so the two describe the
    // same moment. The deadline starts at minus infinity, so no wait applies before the first
    // reset.
    std::int64_t nextInterstitialLocalTicks = 0;

    // What the inspector's operations answered last.
    std::string inspectedCanShowInterstitial = "(not called)";
    std::string inspectedIsInterstitialReady = "(not called)";
    std::string inspectedIsRewardedAdReady = "(not called)";
};

Ads_Core::AdsState& Ads_Core::State() { return engine::AppState<AdsState>(); }

Ads_Core* Ads_Core::Instance() { return ModuleSlot<Ads_Core, AdsState>::Get(); }
void Ads_Core::SetInstance(Ads_Core* instance) { ModuleSlot<Ads_Core, AdsState>::Set(instance); }

// The getters for units return a reference to the shared slot. Code that needs a unit beyond the
// current frame must copy the pointer, because a setter may replace it meanwhile.
const std::shared_ptr<AdDelegate>& Ads_Core::Interstitial() { return State().interstitial; }
void Ads_Core::SetInterstitial(std::shared_ptr<AdDelegate> unit) { State().interstitial = std::move(unit); }
const std::shared_ptr<AdDelegate>& Ads_Core::RewardedAd() { return State().rewardedAd; }
void Ads_Core::SetRewardedAd(std::shared_ptr<AdDelegate> unit) { State().rewardedAd = std::move(unit); }
const std::shared_ptr<BannerDelegate>& Ads_Core::Banner() { return State().banner; }
void Ads_Core::SetBanner(std::shared_ptr<BannerDelegate> banner) { State().banner = std::move(banner); }
bool Ads_Core::IsAnyAdShowing() { return State().isAnyAdShowing; }
void Ads_Core::SetIsAnyAdShowing(bool showing) { State().isAnyAdShowing = showing; }

const Ads_Core::BoolDelegate& Ads_Core::CanShowInterstitialAd_Delegate() { return State().canShowInterstitial; }
void Ads_Core::SetCanShowInterstitialAd_Delegate(BoolDelegate veto) { State().canShowInterstitial = std::move(veto); }
const Ads_Core::BoolDelegate& Ads_Core::CanShowBannerAd_Delegate() { return State().canShowBanner; }
void Ads_Core::SetCanShowBannerAd_Delegate(BoolDelegate veto) { State().canShowBanner = std::move(veto); }
bool Ads_Core::LevelStartedOnce() { return State().levelStartedOnce; }
void Ads_Core::SetLevelStartedOnce(bool started) { State().levelStartedOnce = started; }
bool Ads_Core::IsFirstLaunch() { return State().isFirstLaunch; }
void Ads_Core::SetIsFirstLaunch(bool firstLaunch) { State().isFirstLaunch = firstLaunch; }

// An absent interval silently keeps the field's present value, and an unusable one keeps it with
// an error. Even 30.0 is refused, because is_number_integer goes by how the number is stored, not
// by its value.
void Ads_Core::Deserialize(const nlohmann::json& fields) {
    Module::Deserialize(fields);
    const auto interval = fields.find("interstitialTimeInterval");
    if (interval == fields.end()) return;
    if (interval->is_number_integer() && *interval >= std::numeric_limits<std::int32_t>::min() &&
        *interval <= std::numeric_limits<std::int32_t>::max())
        interstitialTimeInterval = interval->get<std::int32_t>();
    else
        engine::Debug::LogError(name + ": interstitialTimeInterval must be a whole number of seconds; keeping " +
                                std::to_string(interstitialTimeInterval));
}

// ---- unit gates and pacing -----------------------------------------------------------------

void Ads_Core::InitInterstitialAds() {
    auto* instance = Instance();
    // A remote switch without a value counts as on, so only an explicit false keeps the unit from
    // being set up. Without a module the call does nothing. The two functions below follow the
    // same pattern.
    if (instance && State().enable_interstitial_ads.Value(true)) instance->InitInterstitial();
}

void Ads_Core::InitRewardedAds() {
    auto* instance = Instance();
    if (instance && State().enable_rewarded_ads.Value(true)) instance->InitRewarded();
}

void Ads_Core::InitBannerAds() {
    auto* instance = Instance();
    if (instance && State().enable_banner_ads.Value(true)) instance->InitBanner();
}

// A positive `time` sets this one wait only; zero or less selects the regular interval. With an
// interval of 30, a call with 0 puts the deadline 30 seconds ahead and a call with 5 puts it 5
// seconds ahead.
void Ads_Core::ResetInterstitialTime(float time) {
    auto& state = State();
    // The remote value overwrites the field, so it also becomes the fallback for later resets and
    // the number the inspector prints.
    interstitialTimeInterval = state.interstitial_time_interval.Value(interstitialTimeInterval);
    const double wait = time > 0 ? time : static_cast<double>(interstitialTimeInterval);
    // Both clocks get the same wait: the first decides, the second is only shown.
    state.nextInterstitialRealtime = engine::Time::realtimeAsDouble() + wait;
    state.nextInterstitialLocalTicks =
        engine::DateTime::NowTicks() + std::llround(wait * static_cast<double>(engine::DateTime::TicksPerSecond));
}

// ---- the rules -----------------------------------------------------------------------------

bool Ads_Core::AnUnitIsShowing() {
    // Banners are left out on purpose of this test: one on screen does not hold back a full-screen
    // advert.
    const auto& state = State();
    return (state.interstitial && state.interstitial->IsShowing()) ||
           (state.rewardedAd && state.rewardedAd->IsShowing());
}

// The first check also serves the caller: ShowInterstitialAsync uses the unit without a null test
// once the answer is true. The answer says nothing about whether an advert is loaded, which
// IsInterstitialReady tells. Each built-in refusal logs its reason, so a call is not silent.
bool Ads_Core::CanShowInterstitial() {
    auto& state = State();
    if (!state.instance || !state.interstitial) {
        engine::Debug::LogError("Ads module not initialized yet");
        return false;
    }
    if (TarvoManager::IsWindows()) {
        engine::Debug::Log("Ads are not allowed on Windows");
        return false;
    }
    if (TarvoManager::IsTV()) {
        engine::Debug::Log("Ads are not allowed on TV");
        return false;
    }
    if (AnUnitIsShowing()) {
        engine::Debug::Log(kAnotherAdShowing);
        return false;
    }
    // With a deadline of 130, a call at 125 is refused and one at exactly 130 passes. The message
    // prints the local time, which can differ from the real end of the wait if the device's clock
    // was changed.
    if (state.nextInterstitialRealtime > engine::Time::realtimeAsDouble()) {
        engine::Debug::LogError("Ad will be allowed to display after " +
                                FormatLocalTime(state.nextInterstitialLocalTicks));
        return false;
    }
    // This rule holds for interstitials alone; neither the banner check nor the rewarded show asks
    // it.
    if (ProxyAnalytics_Core::IsActivePeer()) {
        engine::Debug::LogError("Player is active BrightData Peer");
        return false;
    }
    return state.canShowInterstitial ? state.canShowInterstitial() : true;
}

// Banners follow fewer rules than interstitials: no pacing applies, and another advert on screen
// does not matter here.
bool Ads_Core::CanShowBanner() {
    const auto& state = State();
    if (!state.instance || !state.banner) {
        engine::Debug::LogError("Banner Ads not initialized yet");
        return false;
    }
    if (TarvoManager::IsTV()) {
        engine::Debug::Log("Ads are not allowed on TV");
        return false;
    }
    return state.canShowBanner ? state.canShowBanner() : true;
}

// This asks the unit directly and ignores pacing and vetoes, so true does not mean that a show
// would be allowed. An unpublished unit counts as not ready.
bool Ads_Core::IsInterstitialReady() {
    const auto& unit = State().interstitial;
    return unit && unit->IsReady();
}

bool Ads_Core::IsRewardedAdReady() {
    const auto& unit = State().rewardedAd;
    return unit && unit->IsReady();
}

// ---- the shows -----------------------------------------------------------------------------

void Ads_Core::ShowInterstitial(std::function<void()> afterAd) {
    // Without a running module the refusal is the whole routine: it needs no manager to
    // host it, and asking for one would create it.
    auto* manager = Instance() ? TarvoManager::Instance() : nullptr;
    if (!manager) {
        // The call is made for its log line: without a module it returns false and has already
        // said why. Only when it returns true is the missing manager the sole reason, and that is
        // logged here.
        if (CanShowInterstitial()) engine::Debug::LogError("No SDK manager is running to host the interstitial");
        // The caller's continuation runs on a refusal too, so a game may safely put its next step
        // there.
        if (afterAd) afterAd();
        return;
    }
    manager->StartRoutine(ShowInterstitialAsync(std::move(afterAd)));
}

engine::Routine Ads_Core::ShowInterstitialAsync(std::function<void()> afterAd) {
    // Refused, not ready and shown all lead to the last line, so the routine has a single place
    // where it answers.
    if (CanShowInterstitial()) {
        // Kept here: the show outlives any later change of the published unit.
        const auto unit = State().interstitial;
        // A unit that is not ready leaves the pacing untouched, so the next attempt is not
        // delayed.
        if (unit->IsReady()) {
            Analytics_Core::Log("Interstitial_Ads");
            // This belongs together with ResumeAds after the show. Both stand inside the ready
            // test, so an attempt that shows nothing leaves those adverts alone.
            VastAds_Core::RegisterSceneLocation(std::nullopt);
            auto show = UI::AsyncOperationUI::Show(unit->ShowAd(), OverlayParent(), kOverlayTimeLimit);
            co_yield show;
            // The module is looked up again because it may have gone while the advert ran. The
            // reset comes after the show, so the interval counts from the advert's end; zero
            // selects the regular interval.
            if (auto* instance = Instance()) instance->ResetInterstitialTime(0);
            VastAds_Core::ResumeAds();
        }
    }
    if (afterAd) afterAd();
}

void Ads_Core::ShowRewarded(std::function<void(bool)> afterAd) {
    VastAds_Core::RegisterSceneLocation(std::nullopt);
    auto* manager = State().rewardedAd ? TarvoManager::Instance() : nullptr;
    if (!manager) {
        // A missing unit is answered with false and no log line; the error is only for a unit that
        // has no manager to host it.
        if (State().rewardedAd) engine::Debug::LogError("No SDK manager is running to host the rewarded video");
        if (afterAd) afterAd(false);
        return;
    }
    manager->StartRoutine(RewardedRoutine(std::move(afterAd)));
}

// The routine does not touch the interstitial deadline, so watching a rewarded video does not
// postpone the next interstitial.
engine::Routine Ads_Core::RewardedRoutine(std::function<void(bool)> afterAd) {
    // The copy keeps this unit alive for the whole show, even if another one is published
    // meanwhile.
    const auto unit = State().rewardedAd;
    if (!unit) {
        if (afterAd) afterAd(false);
        co_return;
    }
    // The finish event is class-wide: an interstitial ending during this show would reach
    // this caller as well, so a rewarded video waits its turn like an interstitial.
    if (AnUnitIsShowing()) {
        engine::Debug::Log(kAnotherAdShowing);
        if (afterAd) afterAd(false);
        co_return;
    }
    Analytics_Core::Log("Rewarded_Ads");
    // The subscription is declared outside the `if` so that it lasts as long as the routine, not
    // just until the end of that statement.
    std::optional<FinishSubscription> reward;
    if (afterAd)
        reward.emplace([afterAd, answered = false](bool watched) mutable {
            // Another finish event could arrive while this subscription lives, and the caller must
            // not be answered twice.
            if (answered) return;
            answered = true;
            afterAd(watched);
        });
    // Both subscriptions are made before the show starts, so even a finish raised early is heard.
    // This one is separate from the reward because the other adverts must resume even when the
    // caller passed no `afterAd`.
    const FinishSubscription resume([](bool) { VastAds_Core::ResumeAds(); });
    auto show = UI::AsyncOperationUI::Show(unit->ShowAd(), OverlayParent(), kOverlayTimeLimit);
    co_yield show;
}

// ---- banners -------------------------------------------------------------------------------

void Ads_Core::RegisterSceneLocation(const std::string& location) {
    // Hiding comes before every early return, so entering a location without a banner clears the
    // one left from the location before.
    if (auto active = BannerDelegate::ActiveBanner()) active->Hide();
    if (location.empty()) return;
    const auto& positions = BannerDelegate::SceneLocationToPosition();
    const auto placed = positions.find(location);
    // A registered position is what makes a location show a banner at all; without one nothing
    // appears.
    if (placed == positions.end()) return;
    const BannerDelegate::Position position = placed->second;
    std::shared_ptr<BannerDelegate> banner;
    const auto& banners = BannerDelegate::SceneLocationToBanner();
    if (const auto chosen = banners.find(location); chosen != banners.end()) banner = chosen->second;
    // A location without a banner of its own, or registered with a null one, falls back to the
    // published banner.
    if (!banner) banner = State().banner;
    if (!banner) return;
    if (auto* instance = Instance(); instance && instance->CanShowBanner()) banner->Show(position);
}

void Ads_Core::RegisterBannerSceneLocation(const std::string& sceneLocation, BannerDelegate::Position position,
                                           std::shared_ptr<BannerDelegate> banner) {
    if (sceneLocation.empty()) return;
    State();  // from now on the manager's locations reach the banners
    auto& banners = BannerDelegate::SceneLocationToBanner();
    auto& positions = BannerDelegate::SceneLocationToPosition();
    // `emplace` leaves an existing key as it is, so without the erasing a second registration
    // would keep the old banner and position. The two maps change together, so each location has
    // an entry in both or in neither.
    banners.erase(sceneLocation);
    positions.erase(sceneLocation);
    banners.emplace(sceneLocation, std::move(banner));
    positions.emplace(sceneLocation, position);
    // If the game is already at this location, the new registration takes effect at once instead
    // of at the next change of location.
    if (TarvoManager::CurrentSceneLocation() == sceneLocation) RegisterSceneLocation(sceneLocation);
}

// ---- inspector -----------------------------------------------------------------------------

void Ads_Core::RegisterWithInspector(engine::Component& owner) {
    engine::Inspector::Register(owner, "Ads_Core")
        .Field("interstitialTimeInterval", "Seconds between two interstitials",
               [] {
                   auto* instance = Instance();
                   return instance ? std::to_string(instance->interstitialTimeInterval) : std::string("(none)");
               })
        .Field("IsAnyAdShowing", "Whether an advert is on screen", [] { return Flag(IsAnyAdShowing()); })
        .Field("InterstitialState", "The interstitial unit as a player sees it (Free, Loading, Loaded, Showing)",
               [] { return PublishedStateName(Interstitial()); })
        .Field("RewardedState", "The rewarded video unit as a player sees it (Free, Loading, Loaded, Showing)",
               [] { return PublishedStateName(RewardedAd()); })
        .Operation("CanShowInterstitial", "Asks whether an interstitial may show now; print the field of the same name",
                   [] { State().inspectedCanShowInterstitial = Flag(CanShowInterstitial()); })
        .Field("CanShowInterstitial", "The answer of the last CanShowInterstitial call",
               [] { return State().inspectedCanShowInterstitial; })
        .Operation("IsInterstitialReady", "Asks whether an interstitial is loaded; print the field of the same name",
                   [] { State().inspectedIsInterstitialReady = Flag(IsInterstitialReady()); })
        .Field("IsInterstitialReady", "The answer of the last IsInterstitialReady call",
               [] { return State().inspectedIsInterstitialReady; })
        .Operation("IsRewardedAdReady", "Asks whether a rewarded video is loaded; print the field of the same name",
                   [] { State().inspectedIsRewardedAdReady = Flag(IsRewardedAdReady()); })
        .Field("IsRewardedAdReady", "The answer of the last IsRewardedAdReady call",
               [] { return State().inspectedIsRewardedAdReady; });
}

}  // namespace Tarvo::Core::Modules
