/*
 * Simulates an advertising network behind static calls that share one NetworkState per
 * application. A cache request decides its outcome at once and waits in a list until due; a show
 * uses up a cached advert and puts a card on screen. Update moves both along by the clock, and it
 * alone delivers events: the other code only queues them in the outbox, so handlers run after the
 * call that caused them has returned. Create must come before caching or showing, which otherwise
 * just log an error.
 */
#include "platform/chartboost/chartboost.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "platform/chartboost/ad_card.hpp"
#include "platform/chartboost/simulated_network.hpp"

namespace platform::chartboost {
namespace {

using Kind = AdCard::Kind;

// A cache request whose outcome is already settled; Update reports it once the due time has
// passed. An empty failure means the load succeeds.
struct PendingLoad {
    Kind kind;
    const CBLocation* location;
    double due;
    std::optional<CBImpressionError> failure;
};

// The advert on screen. Its length is fixed when it is shown, so settings changed meanwhile do not
// alter a running countdown.
struct Impression {
    Kind kind;
    const CBLocation* location;
    double started;
    double length;
    // Set once by EndImpressionTime; it keeps the end, and with it the completion event, from
    // happening twice.
    bool timeIsUp = false;
    bool watched = false;
    engine::Ref<AdCard> card;
};

// The few locations with an advert ready, kept in place: loads and shows come and go all
// through a fight and must not touch the heap each time.
class LocationSet {
public:
    LocationSet() { locations_.reserve(8); }
    bool contains(const CBLocation* location) const {
        return std::find(locations_.begin(), locations_.end(), location) != locations_.end();
    }
    void insert(const CBLocation* location) {
        if (!contains(location)) locations_.push_back(location);
    }
    void erase(const CBLocation* location) { std::erase(locations_, location); }

private:
    std::vector<const CBLocation*> locations_;
};

struct NetworkState {
    NetworkState() {
        outbox.reserve(8);
        delivering.reserve(8);
    }

    NetworkSettings settings;
    bool closesWhenTimeIsUp = true;
    std::mt19937_64 random{SeedOfRun()};
    engine::Ref<Chartboost> instance;
    // Index 0 holds interstitials and index 1 rewarded videos, so one location can have an advert
    // of each kind ready at the same time.
    std::array<LocationSet, 2> cached;
    std::vector<PendingLoad> loads;
    std::optional<Impression> impression;
    // Outcomes wait here for the library's next update, so none is raised inside a call.
    std::vector<std::function<void()>> outbox;
    // The outbox being delivered; the two swap so neither gives up its storage.
    std::vector<std::function<void()>> delivering;

    // The events belong to this state and not to the scene object, and OnDestroy leaves them
    // alone, so subscriptions outlast a destroyed library object.
    engine::Event<const CBLocation*> cacheInterstitial, closeInterstitial, cacheRewarded, closeRewarded;
    engine::Event<const CBLocation*, CBImpressionError> failInterstitial, failRewarded;
    engine::Event<const CBLocation*, std::int32_t> completeRewarded;

    // The run's seed makes fills repeat; an unseeded run draws its own.
    static std::uint64_t SeedOfRun() {
        const auto* app = engine::Application::Current();
        if (app && app->options().seed) return *app->options().seed;
        return std::random_device{}();
    }

    // A draw in [0, 1) that is the same on every standard library.
    double Draw() { return static_cast<double>(random() >> 11) / static_cast<double>(1ULL << 53); }
};

NetworkState& State() { return engine::AppState<NetworkState>(); }

// Load due times and advert start times are taken from this one clock, which Update also reads, so
// they can be compared directly.
double Now() { return engine::Time::realtimeAsDouble(); }

const char* KindName(Kind kind) { return kind == Kind::Rewarded ? "rewarded video" : "interstitial"; }

LocationSet& Cached(Kind kind) { return State().cached[kind == Kind::Rewarded ? 1 : 0]; }

void PostCached(Kind kind, const CBLocation* location) {
    auto& state = State();
    auto& event = kind == Kind::Rewarded ? state.cacheRewarded : state.cacheInterstitial;
    // Capturing the event by reference works because the event and the outbox live in the same
    // state. The location is captured as a pointer, which the registry keeps valid.
    state.outbox.emplace_back([&event, location] { event.Raise(location); });
}

void PostFailed(Kind kind, const CBLocation* location, CBImpressionError error) {
    auto& state = State();
    auto& event = kind == Kind::Rewarded ? state.failRewarded : state.failInterstitial;
    state.outbox.emplace_back([&event, location, error] { event.Raise(location, error); });
}

void PostClosed(Kind kind, const CBLocation* location) {
    auto& state = State();
    auto& event = kind == Kind::Rewarded ? state.closeRewarded : state.closeInterstitial;
    state.outbox.emplace_back([&event, location] { event.Raise(location); });
}

void Cache(Kind kind, const CBLocation& location) {
    auto& state = State();
    if (!state.instance) {
        engine::Debug::LogError(std::string("Chartboost: cache ") + KindName(kind) + " at " + location.name() +
                                " before Chartboost.Create(); nothing requested");
        return;
    }
    const auto& settings = state.settings.For(location.name());
    // The outcome is settled now, so later settings do not affect a waiting load. The draw is
    // below 1 and at least 0: a fill of 1 never fails, a fill of 0 always does, and with 0.3 a
    // draw of 0.42 fails. An empty name or an advert already held takes no draw, which matters
    // when a seeded run must repeat.
    PendingLoad load{kind, &location, Now() + settings.loadSeconds, std::nullopt};
    if (location.name().empty()) {
        load.failure = CBImpressionError::InvalidLocation;  // refused without asking the network
        load.due = Now();
    } else if (Cached(kind).contains(&location)) {
        load.due = Now();  // already held: the answer comes at once
    } else if (!(state.Draw() < settings.fill)) {
        load.failure = settings.error;
    }
    state.loads.push_back(load);
}

// Needs a live library object as well: the cached sets outlast OnDestroy, but nothing counts as
// ready until Create is called again.
bool Has(Kind kind, const CBLocation& location) { return State().instance && Cached(kind).contains(&location); }

// The one way an advert ends with a close event, reached from the button, Escape, Update and
// CloseAd. A second call finds no impression and returns, so one advert cannot post two closes.
void CloseImpression() {
    auto& state = State();
    if (!state.impression) return;
    // Copied because the reset on the next line destroys the original, while the card, kind and
    // location are still needed.
    const Impression impression = *state.impression;
    state.impression.reset();
    if (auto* card = impression.card.Get()) card->Remove();
    PostClosed(impression.kind, impression.location);
}

void Show(Kind kind, const CBLocation& location) {
    auto& state = State();
    if (!state.instance) {
        engine::Debug::LogError(std::string("Chartboost: show ") + KindName(kind) + " at " + location.name() +
                                " before Chartboost.Create(); nothing shown");
        return;
    }
    // An advert on screen is tested first, so it is the reported reason even when nothing is
    // cached for this location either.
    std::optional<CBImpressionError> refusal;
    if (state.impression)
        refusal = CBImpressionError::ImpressionAlreadyVisible;
    else if (!Cached(kind).contains(&location))
        refusal = CBImpressionError::NoAdFound;
    if (refusal) {
        engine::Debug::LogError(std::string("Chartboost: cannot show the ") + KindName(kind) + " at " +
                                location.name() + ": " + std::string(Name(*refusal)));
        // Both go into the same outbox in this order, so handlers hear the failure before the
        // close.
        PostFailed(kind, &location, *refusal);
        PostClosed(kind, &location);
        return;
    }
    // A cached advert is good for one show; the game has to cache again before the next. A refused
    // show returns above and leaves the cached advert in place.
    Cached(kind).erase(&location);
    const auto& settings = state.settings.For(location.name());
    Impression impression{.kind = kind,
                          .location = &location,
                          .started = Now(),
                          .length = kind == Kind::Rewarded ? settings.rewardedSeconds : settings.interstitialSeconds,
                          .card = {}};
    auto* card = AdCard::Build(kind, location.name(), [] {
        // The button only shows once the advert's time is up.
        CloseImpression();
    });
    // Fills in the countdown now, so the card does not wait for the next Update to show a time.
    card->ShowProgress(0, impression.length);
    impression.card.Reset(card);
    state.impression = impression;
}

// Runs once, when the full length has passed. An advert closed earlier through CloseAd never gets
// here, so it posts no completion event.
void EndImpressionTime(Impression& impression) {
    auto& state = State();
    impression.timeIsUp = true;
    std::string outcome;
    if (impression.kind == Kind::Rewarded) {
        // Read at the end and not when the advert was shown, so settings swapped during the video
        // still decide this.
        impression.watched = state.settings.For(impression.location->name()).completes;
        if (impression.watched) {
            // The closure takes the location alone, because the impression may be gone before the
            // event is delivered.
            const auto* location = impression.location;
            state.outbox.emplace_back([&state, location] { state.completeRewarded.Raise(location, 1); });
        }
        outcome = impression.watched ? "Reward earned" : "The video was not watched to the end: no reward";
    }
    if (auto* card = impression.card.Get()) card->ShowEnded(outcome);
}

}  // namespace

// ---- the client library -------------------------------------------------------------------

bool Chartboost::isInitialized() { return static_cast<bool>(State().instance); }

// The instance reference is set in Awake, not here; while it is live, further calls return that
// same object.
Chartboost* Chartboost::Create() {
    auto& state = State();
    if (auto* existing = state.instance.Get()) return existing;
    auto* object = engine::GameObject::Create("Chartboost");
    engine::GameObject::DontDestroyOnLoad(object);
    return object->AddComponent<Chartboost>();
}

void Chartboost::cacheInterstitial(const CBLocation& location) { Cache(Kind::Interstitial, location); }
bool Chartboost::hasInterstitial(const CBLocation& location) { return Has(Kind::Interstitial, location); }
void Chartboost::showInterstitial(const CBLocation& location) { Show(Kind::Interstitial, location); }
void Chartboost::cacheRewardedVideo(const CBLocation& location) { Cache(Kind::Rewarded, location); }
bool Chartboost::hasRewardedVideo(const CBLocation& location) { return Has(Kind::Rewarded, location); }
void Chartboost::showRewardedVideo(const CBLocation& location) { Show(Kind::Rewarded, location); }

engine::Event<const CBLocation*>& Chartboost::didCacheInterstitial() { return State().cacheInterstitial; }
engine::Event<const CBLocation*, CBImpressionError>& Chartboost::didFailToLoadInterstitial() {
    return State().failInterstitial;
}
engine::Event<const CBLocation*>& Chartboost::didCloseInterstitial() { return State().closeInterstitial; }
engine::Event<const CBLocation*>& Chartboost::didCacheRewardedVideo() { return State().cacheRewarded; }
engine::Event<const CBLocation*, CBImpressionError>& Chartboost::didFailToLoadRewardedVideo() {
    return State().failRewarded;
}
engine::Event<const CBLocation*>& Chartboost::didCloseRewardedVideo() { return State().closeRewarded; }
engine::Event<const CBLocation*, std::int32_t>& Chartboost::didCompleteRewardedVideo() {
    return State().completeRewarded;
}

void Chartboost::Awake() {
    State().instance.Reset(this);
    engine::Inspector::Register(*this)
        .Operation("CloseAd", "Closes the advert on screen, as its close button does",
                   [] { SimulatedNetwork::CloseAd(); })
        .Field("IsShowing", "Whether an advert is on screen",
               [] { return std::string(SimulatedNetwork::IsShowing() ? "true" : "false"); });
}

void Chartboost::Update() {
    auto& state = State();
    const double now = Now();
    // The predicate has side effects: it posts the outcome of each load it removes. Posting only
    // adds to the outbox, so no handler can run here and push a new request into the list being
    // erased from.
    std::erase_if(state.loads, [now](const PendingLoad& load) {
        if (load.due > now) return false;
        if (load.failure) {
            PostFailed(load.kind, load.location, *load.failure);
        } else {
            Cached(load.kind).insert(load.location);
            PostCached(load.kind, load.location);
        }
        return true;
    });

    if (auto& impression = state.impression) {
        const double elapsed = now - impression->started;
        // An advert of 5 seconds started at 10.0 still counts down at 14.9 and ends at the first
        // update at or after 15.0. The flag is tested again below because this call may just have
        // set it.
        if (!impression->timeIsUp && elapsed >= impression->length) EndImpressionTime(*impression);
        if (!impression->timeIsUp) {
            if (auto* card = impression->card.Get()) card->ShowProgress(elapsed, impression->length);
        } else if (state.closesWhenTimeIsUp) {
            // Any completion event was queued when the time ended, so it goes out ahead of this
            // close. With the setting off, the card stays until it is closed by hand.
            CloseImpression();
        }
    }

    // Handlers may cache, show or close. What they post lands in the other list and waits for the
    // next update, so the loop below never walks a list that is growing.
    state.delivering.swap(state.outbox);
    for (auto& deliver : state.delivering) deliver();
    state.delivering.clear();
}

// Drops waiting loads, undelivered events and the advert on screen without raising anything for
// them. Cached adverts, settings and subscriptions stay for a later Create.
void Chartboost::OnDestroy() {
    auto& state = State();
    // An object that is not the registered instance must not tear down the state that the
    // registered one is using.
    if (state.instance.Get() != this) return;
    if (state.impression)
        if (auto* card = state.impression->card.Get()) card->Remove();
    state.impression.reset();
    state.loads.clear();
    state.outbox.clear();
    state.instance.Reset();
}

// ---- the test lab -------------------------------------------------------------------------

void SimulatedNetwork::UseSettings(NetworkSettings settings) { State().settings = std::move(settings); }

bool SimulatedNetwork::UseSettingsFile(const std::filesystem::path& file) {
    std::string error;
    auto settings = ReadNetworkSettings(file, error);
    if (!settings) {
        engine::Debug::LogError("Chartboost: cannot use the ad network settings " + error +
                                "; the default settings apply");
        // A bad file brings back the defaults, not the settings used before it, so no earlier
        // setup lingers unnoticed.
        UseSettings({});
        return false;
    }
    engine::Debug::Log("Chartboost: ad network settings from " + file.string());
    UseSettings(std::move(*settings));
    return true;
}

const NetworkSettings& SimulatedNetwork::Settings() { return State().settings; }

void SimulatedNetwork::SetClosesWhenTimeIsUp(bool closes) { State().closesWhenTimeIsUp = closes; }

bool SimulatedNetwork::IsShowing() { return State().impression.has_value(); }

// Does not wait for the time to be up, unlike the card's button, so this is how a video gets
// abandoned early.
void SimulatedNetwork::CloseAd() {
    if (!IsShowing()) {
        engine::Debug::Log("Chartboost: no advert on screen to close");
        return;
    }
    CloseImpression();
}

}  // namespace platform::chartboost
