#include "sdk/ads/mediation/ad_delegate_multiplexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/sdk/routine_host.hpp"
#include "tests/sdk/sdk_test_support.hpp"

namespace {

using Tarvo::Ads::AdDelegateMultiplexer;
using Tarvo::Ads::AdManager;
using Tarvo::Core::Ads::AdDelegate;
using Tarvo::Core::Ads::AdDelegateState;

// A network unit whose outcome the test decides: a load settles after `loadSeconds` of
// real time with or without an advert, or never.
class ScriptedDelegate final : public AdDelegate {
public:
    ScriptedDelegate(std::string placementId, int limit) : AdDelegate("default", std::move(placementId)) {
        network = "net";
        cacheLimit = limit;
    }
    bool fills = true;
    bool settles = true;
    bool ready = false;
    int stops = 0;

    bool IsReady() override { return ready; }
    void LoadAd() override {
        if (!BeginLoad() || !settles) return;
        sdk_test::RunOnHost(Settle(this));
    }
    engine::Routine ShowAd() override {
        return ShowSequence([this] { ready = false; }, [] { return false; });
    }
    void StopLoading() override { ++stops; }
    // The player closes the advert on screen.
    void Close() { SetState(AdDelegateState::Free); }

private:
    static engine::Routine Settle(ScriptedDelegate* self) {
        co_yield engine::WaitForSecondsRealtime{1};
        self->ready = self->fills;
        self->SetState(self->fills ? AdDelegateState::Loaded : AdDelegateState::Free);
    }
};

// The loop's own lines, without the prefix: "Loading ad : net for placement default", ...
std::vector<std::string> LoopLines() {
    std::vector<std::string> lines;
    for (const auto& line : engine::Debug::Captured())
        if (line.text.rfind("AdManager >> ", 0) == 0) lines.push_back(line.text.substr(13));
    return lines;
}

class MultiplexerTest : public ::testing::Test {
protected:
    MultiplexerTest() { sdk_test::PlaceManager({}); }

    std::shared_ptr<AdDelegateMultiplexer> Waterfall(std::vector<std::shared_ptr<ScriptedDelegate>> delegates,
                                                     AdManager::Type type = AdManager::Type::Interstitial) {
        std::vector<std::shared_ptr<AdDelegate>> units(delegates.begin(), delegates.end());
        return std::make_shared<AdDelegateMultiplexer>(type, std::move(units));
    }

    engine::testing::TestApp app;
};

TEST_F(MultiplexerTest, LimitsTwoAndOneLoadFirstFirstSecondAndRepeat) {
    auto first = std::make_shared<ScriptedDelegate>("First", 2);
    auto second = std::make_shared<ScriptedDelegate>("Second", 1);
    auto waterfall = Waterfall({first, second});
    waterfall->LoadAd();
    std::vector<std::string> served;
    for (int shown = 0; shown < 6; ++shown) {
        app.Seconds(2);
        ASSERT_TRUE(waterfall->IsReady()) << "show " << shown;
        served.push_back(first->IsReady() ? "First" : "Second");
        auto show = sdk_test::RunOnHost(waterfall->ShowAd());
        (first->State() == AdDelegateState::Showing ? first : second)->Close();
        app.Frames(2);
        EXPECT_FALSE(app.world().IsRunning(show));
        app.Seconds(30);  // the loop looks again after its 30 s wait while ready
    }
    EXPECT_EQ(served, (std::vector<std::string>{"First", "First", "Second", "First", "First", "Second"}));
}

TEST_F(MultiplexerTest, AFailedNewCyclePassIsFollowedByRetryPassesEveryTenSecondsUntilOneLoads) {
    auto first = std::make_shared<ScriptedDelegate>("First", 2);
    auto second = std::make_shared<ScriptedDelegate>("Second", 1);
    first->fills = second->fills = false;
    auto waterfall = Waterfall({first, second});
    waterfall->LoadAd();
    app.Seconds(3);
    const std::vector<std::string> newCycle{"Loading ad : net for placement default",
                                            "Ad Loading failed : net for placement default",
                                            "Loading ad : net for placement default",
                                            "Ad Loading failed : net for placement default",
                                            "One cycle complete",
                                            "Recache in the same cycle"};
    EXPECT_EQ(LoopLines(), newCycle);
    EXPECT_EQ(first->cacheCount, 1);  // each spent one
    EXPECT_EQ(second->cacheCount, 0);

    app.Seconds(12);  // a retry pass tries every delegate, whatever its count, and spends none
    auto lines = LoopLines();
    EXPECT_EQ(lines.size(), 12u);
    EXPECT_EQ(first->cacheCount, 1);
    EXPECT_EQ(second->cacheCount, 0);

    second->fills = true;
    app.Seconds(12);
    lines = LoopLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 2], "Ad Loaded : net for placement default");
    EXPECT_EQ(lines.back(), "One cycle complete");
    EXPECT_EQ(second->cacheCount, 0);  // the retry pass spent nothing
    EXPECT_TRUE(waterfall->IsReady());
}

TEST_F(MultiplexerTest, ALoadThatNeverSettlesTimesOutAndTheNextDelegateLoads) {
    auto stuck = std::make_shared<ScriptedDelegate>("Stuck", 2);
    auto next = std::make_shared<ScriptedDelegate>("Next", 1);
    stuck->settles = false;
    auto waterfall = Waterfall({stuck, next});
    waterfall->LoadAd();
    app.Seconds(59);
    EXPECT_EQ(stuck->State(), AdDelegateState::Loading);
    EXPECT_EQ(waterfall->PublishedState(), AdDelegateState::Loading);
    app.Seconds(3);
    EXPECT_EQ(LoopLines(),
              (std::vector<std::string>{
                  "Loading ad : net for placement default", "Ad Loading timed out : net for placement default",
                  "Ad Loading failed : net for placement default", "Loading ad : net for placement default",
                  "Ad Loaded : net for placement default", "One cycle complete"}));
    EXPECT_EQ(stuck->State(), AdDelegateState::Free);
    EXPECT_EQ(stuck->stops, 1);
    EXPECT_EQ(stuck->cacheCount, 1);  // a timed-out attempt counts as a failed one
    EXPECT_EQ(waterfall->LastOutcome(0).kind, AdDelegateMultiplexer::LoadOutcome::Kind::TimedOut);
    EXPECT_EQ(waterfall->LastOutcome(1).kind, AdDelegateMultiplexer::LoadOutcome::Kind::Loaded);
}

TEST_F(MultiplexerTest, StopLoadingWhileReadyEndsTheLoopAtItsNextTurn) {
    auto unit = std::make_shared<ScriptedDelegate>("Only", 5);
    auto waterfall = Waterfall({unit});
    waterfall->LoadAd();
    app.Seconds(2);
    ASSERT_TRUE(waterfall->IsReady());
    waterfall->StopLoading();
    EXPECT_FALSE(waterfall->IsCaching());
    EXPECT_EQ(unit->stops, 1);
    unit->ready = false;  // the advert went; a running loop would load again after its wait
    const auto before = LoopLines().size();
    app.Seconds(45);
    EXPECT_EQ(LoopLines().size(), before);
    EXPECT_EQ(unit->State(), AdDelegateState::Loaded);
}

TEST_F(MultiplexerTest, AnEmptyWaterfallSaysSoOnceAndIsNeverReady) {
    for (const auto type : {AdManager::Type::Interstitial, AdManager::Type::Rewarded}) {
        auto waterfall = Waterfall({}, type);
        waterfall->LoadAd();
        EXPECT_FALSE(waterfall->IsCaching());
        EXPECT_FALSE(waterfall->IsReady());
        EXPECT_FALSE(app.world().IsRunning(sdk_test::RunOnHost(waterfall->ShowAd())));
    }
    app.Seconds(40);
    EXPECT_EQ(LoopLines(), (std::vector<std::string>{"No Waterfall for Interstitial Ads terminating download",
                                                     "No Waterfall for Rewarded Ads terminating download"}));
}

// What a player sees: showing wins over ready, ready over loading.
TEST_F(MultiplexerTest, PublishedStateReportsTheDelegatesAsAPlayerSeesThem) {
    auto first = std::make_shared<ScriptedDelegate>("First", 1);
    auto second = std::make_shared<ScriptedDelegate>("Second", 1);
    auto waterfall = Waterfall({first, second});
    struct Case {
        AdDelegateState first, second;
        bool secondReady;
        AdDelegateState expected;
    };
    const std::vector<Case> cases{
        {AdDelegateState::Free, AdDelegateState::Free, false, AdDelegateState::Free},
        {AdDelegateState::Loading, AdDelegateState::Free, false, AdDelegateState::Loading},
        {AdDelegateState::Loading, AdDelegateState::Free, true, AdDelegateState::Loaded},
        {AdDelegateState::Loaded, AdDelegateState::Free, false, AdDelegateState::Free},  // no advert behind it
        {AdDelegateState::Free, AdDelegateState::Showing, true, AdDelegateState::Showing},
    };
    for (const auto& c : cases) {
        first->SetState(c.first);
        second->SetState(c.second);
        second->ready = c.secondReady;
        EXPECT_EQ(waterfall->PublishedState(), c.expected)
            << Name(c.first) << "/" << Name(c.second) << (c.secondReady ? " ready" : "");
    }
    EXPECT_EQ(waterfall->State(), AdDelegateState::Free);  // its own never changes
}

}  // namespace
