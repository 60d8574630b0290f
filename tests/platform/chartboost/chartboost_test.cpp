/*
 * Exercises the simulated advert network through the library's public calls: settings parsing,
 * loads, shows, and the card drawn over the game. A test requests an advert, advances simulated
 * time through TestApp, then compares the log of raised events, where both the text and the order
 * count. Timings are chosen just short of or just past the default durations: about a second to
 * load, five seconds for an interstitial, fifteen for a rewarded video. The windowed fixture
 * switches off automatic closing, so its tests must close the card by key or pointer.
 */
#include "platform/chartboost/chartboost.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/screen.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui_builder.hpp"
#include "platform/chartboost/simulated_network.hpp"

using namespace platform::chartboost;
using engine::testing::TestApp;

namespace {

// Every event of the library, in order: "cache I Default", "fail R Default NoAdFound", ...
struct EventLog {
    // In order of arrival, so comparing the whole vector also checks the sequence. Some tests
    // clear it to look at one step alone.
    std::vector<std::string> lines;
    EventLog() {
        // The returned handler copies the label, because the parameter is gone once add returns.
        // It also keeps a pointer to this log, so the log must stay at its address while events
        // can be raised.
        auto add = [this](std::string what) {
            return [this, what](const CBLocation* location) { lines.push_back(what + " " + location->name()); };
        };
        auto fail = [this](std::string what) {
            return [this, what](const CBLocation* location, CBImpressionError error) {
                lines.push_back(what + " " + location->name() + " " + std::string(Name(error)));
            };
        };
        Chartboost::didCacheInterstitial().Subscribe(add("cache I"));
        Chartboost::didCloseInterstitial().Subscribe(add("close I"));
        Chartboost::didFailToLoadInterstitial().Subscribe(fail("fail I"));
        Chartboost::didCacheRewardedVideo().Subscribe(add("cache R"));
        Chartboost::didCloseRewardedVideo().Subscribe(add("close R"));
        Chartboost::didFailToLoadRewardedVideo().Subscribe(fail("fail R"));
        // The second argument is dropped, so a finished video on the default location logs
        // "complete R Default".
        Chartboost::didCompleteRewardedVideo().Subscribe(
            [this](const CBLocation* location, std::int32_t) { lines.push_back("complete R " + location->name()); });
    }
    using Lines = std::vector<std::string>;
};

// Refused settings record a failure with the parser's message and yield default settings, so the
// caller can carry on. Malformed JSON throws from the json library before that point.
NetworkSettings Parse(const std::string& text) {
    std::string error;
    auto settings = ParseNetworkSettings(nlohmann::json::parse(text), error);
    EXPECT_TRUE(settings) << error;
    return settings.value_or(NetworkSettings{});
}

class NetworkTest : public ::testing::Test {
protected:
    // Members are constructed before SetUp runs, so the log is already subscribed when the library
    // is created.
    void SetUp() override { Chartboost::Create(); }
    TestApp app;
    const CBLocation& at = CBLocation::Default();
    EventLog events;
};

}  // namespace

TEST(NetworkSettingsTest, LocationsOverrideTheDefaultsKeyByKey) {
    // "Slow" gives no fill, so it takes 0.5 from the default block, while its own 9 seconds
    // replace the 2. "Other" has no entry and gets the default block, with the built-in 15 seconds
    // for the key that block leaves out.
    const auto settings = Parse(R"({"default": {"fill": 0.5, "loadSeconds": 2},
        "locations": {"Slow": {"loadSeconds": 9, "completes": false, "error": "NetworkFailure"}}})");
    EXPECT_EQ(settings.For("Other").fill, 0.5);
    EXPECT_EQ(settings.For("Other").loadSeconds, 2);
    EXPECT_EQ(settings.For("Other").rewardedSeconds, 15);
    const auto& slow = settings.For("Slow");
    EXPECT_EQ(slow.fill, 0.5);
    EXPECT_EQ(slow.loadSeconds, 9);
    EXPECT_FALSE(slow.completes);
    EXPECT_EQ(slow.error, CBImpressionError::NetworkFailure);
    EXPECT_EQ(Parse("{}").For("Default").interstitialSeconds, 5);
}

TEST(NetworkSettingsTest, AFaultIsNamed) {
    // Each text is well-formed JSON, so the fault lies in its content. The expected part is
    // searched for inside the message, which leaves the rest of the wording free. Zero is refused
    // for rewardedSeconds, whereas the seed test below loads with loadSeconds at 0.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"([])", "must be a JSON object"},
        {R"({"defaults": {}})", "unknown member \"defaults\""},
        {R"({"default": {"fill": 1.5}})", "\"default\" \"fill\" must be a number from 0 to 1"},
        {R"({"default": {"fill": "1"}})", "\"fill\" must be a number"},
        {R"({"default": {"loadSeconds": -1}})", "\"loadSeconds\" must be a number of seconds"},
        {R"({"default": {"rewardedSeconds": 0}})", "\"rewardedSeconds\" must be a number of seconds above 0"},
        {R"({"default": {"completes": 1}})", "\"completes\" must be true or false"},
        {R"({"default": {"error": "Nope"}})", "\"error\" must name an impression error"},
        {R"({"default": {"fil": 1}})", "unknown key \"fil\""},
        {R"({"locations": []})", "\"locations\" must be an object"},
        {R"({"locations": {"A": 3}})", "location \"A\" must be an object"},
    };
    for (const auto& [text, expected] : cases) {
        std::string error;
        EXPECT_FALSE(ParseNetworkSettings(nlohmann::json::parse(text), error)) << text;
        EXPECT_NE(error.find(expected), std::string::npos) << text << " gave: " << error;
    }
}

TEST(NetworkSettingsTest, AnUnusableFileIsOneErrorNamingItAndTheDefaultsApply) {
    TestApp app;
    const auto file = app.dataDirectory() / "network.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // settings are read.
    std::ofstream(file) << R"({"default": {"fill": 0}})";
    EXPECT_TRUE(SimulatedNetwork::UseSettingsFile(file));
    // A fill of 0 differs from the built-in 1, so the later check can tell a reset to the defaults
    // from settings left over from this load.
    EXPECT_EQ(SimulatedNetwork::Settings().For("Default").fill, 0);

    // Reopening truncates the file; the trailing comma and the absent closing brace make the new
    // text invalid.
    std::ofstream(file) << R"({"default": {"fill": 0}, )";
    EXPECT_FALSE(SimulatedNetwork::UseSettingsFile(file));
    EXPECT_TRUE(app.LogContains("Chartboost: cannot use the ad network settings " + file.string() +
                                " is not valid JSON; the default settings apply"));
    EXPECT_EQ(SimulatedNetwork::Settings().For("Default").fill, 1);
    EXPECT_FALSE(SimulatedNetwork::UseSettingsFile(app.dataDirectory() / "missing.json"));
    EXPECT_TRUE(app.LogContains("missing.json cannot be opened"));
}

TEST(LocationTest, OneObjectPerName) {
    TestApp app;
    // Addresses are compared, not names: a location keeps its identity between lookups.
    EXPECT_EQ(&CBLocation::locationFromName("Default"), &CBLocation::Default());
    EXPECT_EQ(&CBLocation::locationFromName("Start"), &CBLocation::locationFromName("Start"));
    EXPECT_NE(&CBLocation::locationFromName("Start"), &CBLocation::Default());
    EXPECT_EQ(CBLocation::locationFromName("Start").ToString(), "Start");
}

// Uses no fixture, since NetworkTest would already have created the library.
TEST(ChartboostTest, NothingIsRequestedBeforeTheLibraryIsCreated) {
    TestApp app;
    EventLog events;
    EXPECT_FALSE(Chartboost::isInitialized());
    Chartboost::cacheInterstitial(CBLocation::Default());
    // Two seconds exceed the default load time, so silence means no request was made, not that an
    // answer is still on its way.
    app.Seconds(2);
    EXPECT_TRUE(events.lines.empty());
    EXPECT_TRUE(app.LogContains("before Chartboost.Create(); nothing requested"));
    auto* created = Chartboost::Create();
    EXPECT_TRUE(Chartboost::isInitialized());
    EXPECT_EQ(Chartboost::Create(), created);
}

TEST_F(NetworkTest, ALoadAnswersAfterItsLatencyNeverInsideTheCall) {
    // The "Empty" entry sets no load time, so its failure is due at the same moment as the default
    // location's success.
    SimulatedNetwork::UseSettings(Parse(R"({"locations": {"Empty": {"fill": 0, "error": "NetworkFailure"}}})"));
    const auto& empty = CBLocation::locationFromName("Empty");
    Chartboost::cacheInterstitial(at);
    Chartboost::cacheRewardedVideo(empty);
    Chartboost::cacheInterstitial(CBLocation::locationFromName(""));
    EXPECT_TRUE(events.lines.empty());
    // At half a second the InvalidLocation failure is in, while both real loads are still pending.
    app.Seconds(0.5);
    EXPECT_EQ(events.lines, EventLog::Lines{"fail I  InvalidLocation"});
    // The total is now 1.1 seconds, past the default load time, and the two answers arrive in the
    // order of their requests.
    app.Seconds(0.6);
    EXPECT_EQ(events.lines,
              (EventLog::Lines{"fail I  InvalidLocation", "cache I Default", "fail R Empty NetworkFailure"}));
    EXPECT_TRUE(Chartboost::hasInterstitial(at));
    EXPECT_FALSE(Chartboost::hasRewardedVideo(at));
    EXPECT_FALSE(Chartboost::hasRewardedVideo(empty));

    // An advert already held answers at once.
    Chartboost::cacheInterstitial(at);
    // Even an immediate answer needs a frame. The last line before it was the failure for "Empty",
    // so finding "cache I Default" at the end proves a new event.
    app.Frames(1);
    EXPECT_EQ(events.lines.back(), "cache I Default");
}

TEST(ChartboostTest, FillDrawsRepeatUnderTheSeed) {
    // Each call runs in its own application, destroyed on return, so two calls with one seed start
    // alike.
    auto outcomes = [](std::uint64_t seed) {
        engine::ApplicationOptions options;
        options.seed = seed;
        TestApp app(options);
        EventLog events;
        SimulatedNetwork::UseSettings(Parse(R"({"default": {"fill": 0.5, "loadSeconds": 0}})"));
        Chartboost::Create();
        for (int i = 0; i < 24; ++i) {
            // A fresh name each time, because a location that already holds an advert would answer
            // from it instead of drawing again.
            Chartboost::cacheRewardedVideo(CBLocation::locationFromName("L" + std::to_string(i)));
            app.Frames(1);
        }
        app.Frames(1);
        std::string pattern;
        // One sign for each event: "cache R L0" becomes a plus, a failure a minus.
        for (const auto& line : events.lines) pattern += line.starts_with("cache") ? '+' : '-';
        return pattern;
    };
    const auto first = outcomes(7);
    EXPECT_EQ(first.size(), 24u);
    EXPECT_EQ(outcomes(7), first);
    // Both signs must occur, or the repeat check would also pass for a network that ignores the
    // fill.
    EXPECT_NE(first.find('+'), std::string::npos);
    EXPECT_NE(first.find('-'), std::string::npos);
}

TEST_F(NetworkTest, AShownAdvertIsACardAboveEveryCanvasUntilItsTimeIsUp) {
    engine::ui::MakeCanvas("Game", {1280, 720}, 0.5f, 1000);
    Chartboost::cacheInterstitial(at);
    app.Seconds(1.1);
    Chartboost::showInterstitial(at);
    EXPECT_TRUE(SimulatedNetwork::IsShowing());
    EXPECT_FALSE(Chartboost::hasInterstitial(at));  // the shown advert is used up
    app.Frames(1);
    const auto canvases = engine::Canvas::ActiveCanvases();
    ASSERT_FALSE(canvases.empty());
    EXPECT_EQ(canvases.back()->gameObject()->name(), "ChartboostAd");

    // One frame plus 4.8 seconds stays under the default 5; the further 0.3 goes past it.
    app.Seconds(4.8);
    EXPECT_TRUE(SimulatedNetwork::IsShowing());
    EXPECT_EQ(events.lines.back(), "cache I Default");
    app.Seconds(0.3);
    EXPECT_FALSE(SimulatedNetwork::IsShowing());
    EXPECT_EQ(events.lines.back(), "close I Default");
    // The card's object may outlive IsShowing by a frame.
    app.Frames(1);
    EXPECT_EQ(engine::GameObject::Find("ChartboostAd"), nullptr);
}

TEST_F(NetworkTest, AVideoWatchedToItsEndCompletesBeforeItClosesAndOneClosedEarlyDoesNot) {
    SimulatedNetwork::UseSettings(Parse(R"({"locations": {"Bored": {"completes": false}}})"));
    const auto& bored = CBLocation::locationFromName("Bored");
    // Returns the events from the show onward: the log is cleared after the load, so the "cache R"
    // line is left out.
    auto watch = [&](const CBLocation& location, double seconds, bool closeEarly) {
        Chartboost::cacheRewardedVideo(location);
        app.Seconds(1.1);
        events.lines.clear();
        Chartboost::showRewardedVideo(location);
        app.Seconds(seconds);
        if (closeEarly) SimulatedNetwork::CloseAd();
        app.Frames(2);
        return events.lines;
    };
    // 15.1 seconds just passes the default length of 15. The second run is closed at 10, and
    // "Bored" plays to its end with completes off, so neither of those reports a completion.
    EXPECT_EQ(watch(at, 15.1, false), (EventLog::Lines{"complete R Default", "close R Default"}));
    EXPECT_EQ(watch(at, 10, true), EventLog::Lines{"close R Default"});
    EXPECT_EQ(watch(bored, 15.1, false), EventLog::Lines{"close R Bored"});
}

TEST_F(NetworkTest, AShowThatCannotHappenFailsAndStillCloses) {
    Chartboost::showInterstitial(at);
    app.Frames(1);
    EXPECT_EQ(events.lines, (EventLog::Lines{"fail I Default NoAdFound", "close I Default"}));
    EXPECT_FALSE(SimulatedNetwork::IsShowing());

    Chartboost::cacheInterstitial(at);
    Chartboost::cacheRewardedVideo(at);
    app.Seconds(1.1);
    Chartboost::showInterstitial(at);
    // The interstitial has just opened and stays up for 5 seconds, so the video is refused while
    // the card is visible.
    events.lines.clear();
    Chartboost::showRewardedVideo(at);
    app.Frames(1);
    EXPECT_EQ(events.lines, (EventLog::Lines{"fail R Default ImpressionAlreadyVisible", "close R Default"}));
    EXPECT_TRUE(SimulatedNetwork::IsShowing());
    EXPECT_TRUE(Chartboost::hasRewardedVideo(at));  // the refused video stays cached
}

// What a screen of the game does with Escape when no panel is open.
class GameBackKey final : public engine::Behaviour {
    ENGINE_COMPONENT("GameBackKey")
public:
    int presses = 0;

protected:
    void Update() override {
        // The open panel is tested first, so TakeBackKey is not even called while one is on top.
        if (!engine::ModalPanel::Top() && engine::ModalPanel::TakeBackKey()) ++presses;
    }
};

// With a player at a window the card waits to be closed: by its button or Escape, and only
// once the advert's time is up.
class WindowedNetworkTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        engine::Screen::SetResolution(1280, 720);
        engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
        // The button fills the whole 1280 by 720 canvas, so a click or key that got past the card
        // would raise gameClicks.
        game = engine::ui::MakeButton(engine::ui::MakeCanvas("Game"), "Play", engine::ui::kCenter, {0, 0}, {1280, 720},
                                      "Play", {0, 0, 0, 1}, [this] { ++gameClicks; });
        gameBack = engine::GameObject::Create("GameBack")->AddComponent<GameBackKey>();
        SimulatedNetwork::SetClosesWhenTimeIsUp(false);
        Chartboost::cacheInterstitial(at);
        app.Seconds(1.1);
        // Each test of this fixture starts with the interstitial one frame into its time.
        Chartboost::showInterstitial(at);
        app.Frames(1);
    }
    void Press(engine::KeyCode key) {
        engine::Input::QueueKeyPress(key);
        app.Frames(3);
    }
    // Null until the card offers its button, which the tests take as the sign that the advert's
    // time is not yet up.
    engine::Button* CloseButton() {
        auto* object = engine::GameObject::Find("CloseButton");
        return object ? object->GetComponent<engine::Button>() : nullptr;
    }
    engine::Button* game = nullptr;
    GameBackKey* gameBack = nullptr;
    int gameClicks = 0;
};

TEST_F(WindowedNetworkTest, EscapeClosesOnceTheTimeIsUpAndKeysNeverReachTheGame) {
    EXPECT_EQ(CloseButton(), nullptr);
    Press(engine::KeyCode::Escape);
    Press(engine::KeyCode::Return);
    EXPECT_TRUE(SimulatedNetwork::IsShowing());
    EXPECT_EQ(gameClicks, 0);
    // Past the 5 seconds the card stays open and gains its close button, where the other fixture's
    // card would have closed by itself.
    app.Seconds(6);
    EXPECT_TRUE(SimulatedNetwork::IsShowing());
    ASSERT_NE(CloseButton(), nullptr);
    Press(engine::KeyCode::Escape);
    EXPECT_FALSE(SimulatedNetwork::IsShowing());
    EXPECT_EQ(events.lines.back(), "close I Default");
    EXPECT_EQ(gameClicks, 0);
    // The Escape that closed the card must not count for the game as well, though three frames ran
    // after it.
    EXPECT_EQ(gameBack->presses, 0);
    Press(engine::KeyCode::Escape);  // the card is gone: Escape is the game's again
    EXPECT_EQ(gameBack->presses, 1);
}

TEST_F(WindowedNetworkTest, TheCloseButtonClosesAndTheGameTakesClicksAgain) {
    app.Seconds(6);
    ASSERT_NE(CloseButton(), nullptr);
    const auto centre = CloseButton()->gameObject()->GetComponent<engine::RectTransform>()->ScreenRect().Center();
    // Move, press and release each get a frame of their own, so the pointer is over the button
    // before it goes down and the release is seen as a separate step.
    engine::Input::QueuePointerMove(centre);
    app.Frames(1);
    engine::Input::QueuePointerButton(0, true);
    app.Frames(1);
    engine::Input::QueuePointerButton(0, false);
    app.Frames(2);
    EXPECT_FALSE(SimulatedNetwork::IsShowing());
    EXPECT_EQ(gameClicks, 0);
    // The pointer has not moved. With the card gone the same spot belongs to the game's button, so
    // this click is the first one counted.
    engine::Input::QueuePointerButton(0, true);
    app.Frames(1);
    engine::Input::QueuePointerButton(0, false);
    app.Frames(1);
    EXPECT_EQ(gameClicks, 1);
}
