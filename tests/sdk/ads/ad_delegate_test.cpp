/*
 * Checks the advertising delegates, the metadata they are configured from and the loading of
 * listed networks, with fakes in place of real ad providers. A test puts a fake into a state or
 * sets its flags, calls it, then compares the resulting state with the events that subscribers
 * received. Those events and the active banner are static, so they are shared between delegates
 * rather than owned by one. Full-screen shows run as routines on a host component, so a frame has
 * to pass before a close takes effect.
 */
#include "sdk/ads/ad_delegate.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/behaviour.hpp"
#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"
#include "sdk/ads/ad_delegate_metadata.hpp"
#include "sdk/ads/ad_network.hpp"
#include "sdk/ads/banner_delegate.hpp"
#include "sdk/core/core_config.hpp"

using Tarvo::Ads::AdNetwork;
using Tarvo::Core::Ads::AdDelegate;
using Tarvo::Core::Ads::AdDelegateState;
using Tarvo::Core::Ads::BannerDelegate;

namespace {

// A unit whose network is a pair of flags: whether an ad is cached, and the reward to report.
class FakeAd final : public AdDelegate {
public:
    FakeAd() : AdDelegate("default", "Default") {}
    bool ready = false;
    bool reward = false;
    int requests = 0;
    int presented = 0;

    bool IsReady() override { return ready; }
    // BeginLoad both moves the state and tells whether this call may start a request, so the
    // counter rises only for an accepted load and not for a repeated one.
    void LoadAd() override {
        if (BeginLoad()) ++requests;
    }
    // The first callable puts the ad on screen and the second supplies the reward to report. Both
    // capture this, so the delegate must stay alive for as long as the routine can run.
    engine::Routine ShowAd() override {
        return ShowSequence([this] { ++presented; }, [this] { return reward; });
    }
    void StopLoading() override {}
    // Plays the part of the network closing its ad. Only the state changes here; raising the
    // finished event is left to the show routine that is waiting.
    void Close() { SetState(AdDelegateState::Free); }
    using AdDelegate::TriggerAdFinished;
    using AdDelegate::TriggerAdStarted;
};

class FakeBanner final : public BannerDelegate {
public:
    explicit FakeBanner(engine::Rect rect) : BannerDelegate("banner", 1), rect_(rect) {}
    void Show(Position position) override { TriggerBannerShown("fake", position); }
    engine::Rect GetRectOnScreen() override { return rect_; }
    void Hide() override { TriggerBannerHidden(); }

private:
    engine::Rect rect_;
};

class FakeNetwork final : public AdNetwork {
public:
    std::string_view TypeName() const override { return "FakeNetwork"; }
    void Init(Tarvo::Ads::AdManager&) override {}
    std::shared_ptr<AdDelegate> CreateInterstitialDelegate(const AdDelegateMetadata*) override { return nullptr; }
    std::shared_ptr<AdDelegate> CreateRewardedDelegate(const AdDelegateMetadata*) override { return nullptr; }
    std::vector<std::shared_ptr<BannerDelegate>> CreateBannerDelegates() override { return {}; }
};

struct Host final : engine::Behaviour {
    ENGINE_COMPONENT("Host")
};

// Records events as text in the order they arrive. The handlers capture this, so a log has to stay
// at one address for as long as events can be raised.
struct EventLog {
    std::vector<std::string> seen;
    EventLog(const std::shared_ptr<FakeAd>& ad) {
        AdDelegate::OnAdStarted().Subscribe([this] { seen.push_back("started"); });
        // The handler holds its own copy of the shared pointer, so it can read the state even
        // after the test has reset its pointer. The state is written as a number: 0 is Free and 3
        // is Showing.
        AdDelegate::OnAdFinished().Subscribe([this, ad](bool reward) {
            seen.push_back(std::string("finished ") + (reward ? "rewarded" : "not rewarded") + " while " +
                           std::to_string(static_cast<int>(ad->State())));
        });
    }
};

}  // namespace

TEST(AdDelegate, LoadsOnlyFromFree) {
    engine::testing::TestApp app;
    // Each pair is the state before LoadAd and the state expected after it. Only Free may change.
    const std::pair<AdDelegateState, AdDelegateState> cases[] = {
        {AdDelegateState::Free, AdDelegateState::Loading},
        {AdDelegateState::Loading, AdDelegateState::Loading},
        {AdDelegateState::Loaded, AdDelegateState::Loaded},
        {AdDelegateState::Showing, AdDelegateState::Showing},
    };
    for (const auto& [from, to] : cases) {
        auto ad = std::make_shared<FakeAd>();
        ad->SetState(from);
        ad->LoadAd();
        EXPECT_EQ(ad->State(), to) << static_cast<int>(from);
        // The state alone can't prove that a second load was ignored, since Loading stays Loading
        // either way. The request count tells the two apart.
        EXPECT_EQ(ad->requests, from == AdDelegateState::Free ? 1 : 0) << static_cast<int>(from);
    }
    EXPECT_EQ(FakeAd().CompareTo(FakeAd()), 0);
}

TEST(AdDelegate, ShowOfAUnitThatIsNotReadyEndsAtOnceWithoutEvents) {
    engine::testing::TestApp app;
    auto ad = std::make_shared<FakeAd>();
    ad->SetState(AdDelegateState::Loaded);  // readiness is asked of the network, not read from the state
    EventLog events(ad);
    auto* host = engine::GameObject::Create("Host")->AddComponent<Host>();
    const auto show = host->StartRoutine(ad->ShowAd());
    // The routine has already ended when StartRoutine returns, so a caller waiting on it loses no
    // frame.
    EXPECT_FALSE(app.world().IsRunning(show));
    // Two more frames would bring out an event that was merely delayed.
    app.Frames(2);
    EXPECT_TRUE(events.seen.empty());
    EXPECT_EQ(ad->presented, 0);
    EXPECT_EQ(ad->State(), AdDelegateState::Loaded);
}

TEST(AdDelegate, ShowRunsUntilTheAdClosesAndKeepsItsDelegateAlive) {
    engine::testing::TestApp app;
    auto ad = std::make_shared<FakeAd>();
    ad->ready = true;
    ad->reward = true;
    EventLog events(ad);
    std::weak_ptr<FakeAd> watched = ad;
    auto* host = engine::GameObject::Create("Host")->AddComponent<Host>();
    const auto show = host->StartRoutine(ad->ShowAd());
    // Presentation, the Showing state and the started event all happen inside StartRoutine, before
    // any frame has run.
    EXPECT_EQ(ad->presented, 1);
    EXPECT_EQ(ad->State(), AdDelegateState::Showing);
    EXPECT_EQ(events.seen, std::vector<std::string>{"started"});

    // The waterfall may drop the delegate while its ad is on screen.
    ad.reset();
    app.Frames(10);
    ASSERT_FALSE(watched.expired());
    EXPECT_TRUE(app.world().IsRunning(show));
    // Closing only sets the state to Free. The routine notices this on the next frame, which is
    // why the finished event is logged with state 0 and not 3.
    watched.lock()->Close();
    app.Frames(1);
    EXPECT_FALSE(app.world().IsRunning(show));
    EXPECT_EQ(events.seen, (std::vector<std::string>{"started", "finished rewarded while 0"}));
}

TEST(AdDelegate, TriggersSetTheStateAfterTheEventAndWithoutSubscribers) {
    engine::testing::TestApp app;
    auto ad = std::make_shared<FakeAd>();
    ad->TriggerAdStarted();
    EXPECT_EQ(ad->State(), AdDelegateState::Showing);
    ad->TriggerAdFinished(false);
    EXPECT_EQ(ad->State(), AdDelegateState::Free);

    // Subscribers still see the state the delegate had when it finished.
    EventLog events(ad);
    // The state is set directly instead of through TriggerAdStarted, so that the log holds nothing
    // but the finished event.
    ad->SetState(AdDelegateState::Showing);
    ad->TriggerAdFinished(false);
    EXPECT_EQ(events.seen, std::vector<std::string>{"finished not rewarded while 3"});
    EXPECT_EQ(ad->State(), AdDelegateState::Free);
}

TEST(BannerDelegate, TheActiveBannerFollowsShowsAndOnlyItsOwnHide) {
    engine::testing::TestApp app;
    std::vector<std::string> seen;
    // Position is logged as its number, 1 for TopCenter and 6 for BottomLeft, and std::to_string
    // writes the width with six decimals, so 320 becomes 320.000000.
    BannerDelegate::OnBannerShown().Subscribe([&](BannerDelegate::Position position, engine::Rect rect) {
        seen.push_back("shown " + std::to_string(static_cast<int>(position)) + " " + std::to_string(rect.width));
    });
    BannerDelegate::OnBannerHidden().Subscribe([&] { seen.push_back("hidden"); });
    auto top = std::make_shared<FakeBanner>(engine::Rect{0, 0, 320, 50});
    // An empty rectangle still has to be reported as shown, with a width of 0.
    auto bottom = std::make_shared<FakeBanner>(engine::Rect{});
    EXPECT_EQ(BannerDelegate::ActiveBanner(), nullptr);

    top->Show(BannerDelegate::Position::TopCenter);
    EXPECT_EQ(BannerDelegate::ActiveBanner(), top);
    EXPECT_EQ(top->State(), AdDelegateState::Showing);
    bottom->Show(BannerDelegate::Position::BottomLeft);
    EXPECT_EQ(BannerDelegate::ActiveBanner(), bottom);

    // The bottom banner has already replaced this one, so hiding it frees its own state and raises
    // the hidden event but must not clear the active banner.
    top->Hide();
    EXPECT_EQ(BannerDelegate::ActiveBanner(), bottom);
    EXPECT_EQ(top->State(), AdDelegateState::Free);
    bottom->Hide();
    EXPECT_EQ(BannerDelegate::ActiveBanner(), nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"shown 1 320.000000", "shown 6 0.000000", "hidden", "hidden"}));
}

TEST(AdDelegateMetadata, DefaultsFillWhatAnEntryLacksOrCannotSay) {
    struct Case {
        const char* entry;
        const char* key;
        std::vector<std::string> texts;  // network, placement, type, placementId
        std::int32_t cacheLimit;
    };
    // A missing placement falls back to the key, while the key never selects the type: "rewarded"
    // without a type is still an interstitial. Values of the wrong kind count as missing. A cache
    // limit must be a whole number that fits 32 bits, so 3.0 gives 3, but 3.5, 2147483648 (one
    // above the maximum) and -2147483649 (one below the minimum) give 999. A JSON null as the
    // whole entry is different from an array or a number: no defaults are applied, leaving empty
    // texts and 0.
    const Case cases[] = {
        {"{}", "start", {"chartboost", "start", "interstitial", "Default"}, 999},
        {R"({"placement": "bonus"})", "rewarded", {"chartboost", "bonus", "interstitial", "Default"}, 999},
        {R"({"type": "rewarded", "network": "other", "placementId": "Level End", "cacheLimit": 2})",
         "rewarded",
         {"other", "rewarded", "rewarded", "Level End"},
         2},
        {R"({"network": null, "placement": null, "cacheLimit": null})",
         "middle",
         {"chartboost", "middle", "interstitial", "Default"},
         999},
        {R"({"network": 5, "placement": ["a"], "type": true, "placementId": {}})",
         "default",
         {"chartboost", "default", "interstitial", "Default"},
         999},
        {R"({"cacheLimit": 3.0})", "default", {"chartboost", "default", "interstitial", "Default"}, 3},
        {R"({"cacheLimit": -4})", "default", {"chartboost", "default", "interstitial", "Default"}, -4},
        {R"({"cacheLimit": 3.5})", "default", {"chartboost", "default", "interstitial", "Default"}, 999},
        {R"({"cacheLimit": 2147483648})", "default", {"chartboost", "default", "interstitial", "Default"}, 999},
        {R"({"cacheLimit": -2147483649})", "default", {"chartboost", "default", "interstitial", "Default"}, 999},
        {R"({"cacheLimit": 1e300})", "default", {"chartboost", "default", "interstitial", "Default"}, 999},
        {R"({"cacheLimit": "5"})", "default", {"chartboost", "default", "interstitial", "Default"}, 999},
        {R"(["not", "an", "entry"])", "start", {"chartboost", "start", "interstitial", "Default"}, 999},
        {"7", "start", {"chartboost", "start", "interstitial", "Default"}, 999},
        {"null", "start", {"", "", "", ""}, 0},
    };
    for (const auto& c : cases) {
        const AdDelegateMetadata metadata(nlohmann::json::parse(c.entry), c.key);
        EXPECT_EQ((std::vector<std::string>{metadata.network, metadata.placement, metadata.type, metadata.placementId}),
                  c.texts)
            << c.entry;
        EXPECT_EQ(metadata.cacheLimit, c.cacheLimit) << c.entry;
    }
}

TEST(AdNetwork, AnAssetListsItsNetworksAndOnlyNetworksLoad) {
    engine::testing::TestApp app;
    engine::ConfigAssets::RegisterType<FakeNetwork>("FakeNetwork");
    engine::ConfigAssets::RegisterType<Tarvo::CoreConfig>("CoreConfig");
    engine::ConfigAssets::LoadFromJson("networks/Fake.json", R"({"type": "FakeNetwork", "networkName": "fake"})");
    engine::ConfigAssets::LoadFromJson("modules/Config.json", R"({"type": "CoreConfig"})");
    // One good network, one asset of another type, one entry that is no string and one path that
    // was never loaded. A bad entry is logged and skipped without stopping the rest.
    const auto list =
        nlohmann::json::parse(R"(["networks/Fake.json", "modules/Config.json", 3, "networks/None.json"])");

    // The second argument is the name that opens the log messages checked below.
    const auto networks = AdNetwork::LoadListed(list, "AdManager");
    ASSERT_EQ(networks.size(), 1u);
    EXPECT_EQ(networks[0]->networkName, "fake");
    EXPECT_TRUE(app.LogContains("AdManager lists modules/Config.json, which is not an advertising network"));
    EXPECT_TRUE(app.LogContains("AdManager lists a network that is not an asset path: 3"));
    EXPECT_TRUE(app.LogContains("networks/None.json"));
}
