// The game's analytics across whole runs of the executable against the real backend on
// loopback: what an offline run raised arrives with a later online one, once, and a run
// killed outright loses nothing raised a second before the kill.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/testing/child_process.hpp"
#include "engine/testing/net/test_certificates.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/backend/running_backend.hpp"

namespace {

using engine::testing::ChildOptions;
using engine::testing::ChildRun;

class AnalyticsRuns : public ::testing::Test {
protected:
    ChildRun Game(std::vector<std::string> arguments, std::chrono::milliseconds limit = std::chrono::seconds(90)) {
        ChildOptions options;
        options.environment.emplace("DISPLAY", std::nullopt);
        options.environment.emplace("WAYLAND_DISPLAY", std::nullopt);
        options.timeLimit = limit;
        arguments.insert(arguments.begin(), {"--data-dir", game.string(), "--device", "android-phone"});
        return engine::testing::RunChild(HEXA_GAME_BINARY, arguments, options);
    }
    std::vector<std::string> Online() const {
        return {"--backend", backend.BaseUrl(), "--backend-ca", certificates.authority.string()};
    }
    // "provider session name params kind" of every stored event, oldest first.
    std::vector<std::string> Stored() {
        std::vector<std::string> events;
        for (const auto& event : backend.storage().LastAnalyticsEvents(10000))
            events.push_back(event.provider + " " + event.session + " " + event.name + " " + event.params + " " +
                             event.kind);
        return events;
    }
    std::vector<std::string> OfSession(const std::string& provider, const std::string& session) {
        std::vector<std::string> events;
        for (const auto& event : backend.storage().LastAnalyticsEvents(10000))
            if (event.provider == provider && event.session == session)
                events.push_back(event.name + " " + event.params + " " + event.kind);
        return events;
    }
    // The session of the first stored "FirstLaunch" of a provider.
    std::string FirstLaunchSession(const std::string& provider) {
        for (const auto& event : backend.storage().LastAnalyticsEvents(10000))
            if (event.provider == provider && event.name == "FirstLaunch") return event.session;
        return {};
    }

    engine::testing::TempDirectory directory;
    engine::testing::TestCertificates certificates{directory.path()};
    std::filesystem::path game = directory.path() / "game";
    backend_test::RunningBackend backend{directory.path() / "backend", certificates.localhost};
};

TEST_F(AnalyticsRuns, AnOfflineRunsEventsArriveWithTheNextOnlineRunEachOnce) {
    std::vector<std::string> offline{"--offline", "--autoplay", "--autoplay-levels", "1"};
    const ChildRun first = Game(offline);
    ASSERT_TRUE(first.Succeeded()) << first.Summary() << first.err;
    EXPECT_NE(first.err.find(": events are kept in the spool under"), std::string::npos);
    EXPECT_TRUE(Stored().empty());

    auto frames = Online();
    frames.insert(frames.end(), {"--frames", "60"});
    const ChildRun second = Game(frames);
    ASSERT_TRUE(second.Succeeded()) << second.Summary() << second.err;
    const std::string flurry = FirstLaunchSession("flurry"), engineSession = FirstLaunchSession("engine");
    ASSERT_FALSE(flurry.empty());
    ASSERT_FALSE(engineSession.empty());
    const auto firstRunFlurry = OfSession("flurry", flurry);
    const auto firstRunEngine = OfSession("engine", engineSession);
    EXPECT_EQ(firstRunFlurry.at(1), R"(GameSessionTime {"device":"galaxy s21 5g","platform":"Mobile"} timed)");
    EXPECT_EQ(firstRunEngine.at(1), R"(GameSessionTime {"device":"galaxy s21 5g","platform":"Mobile"} event)");
    for (const auto& expected :
         {std::string(R"(FirstLaunch {"platform":"Mobile"} event)"), std::string(R"(GameOver {"OnLevelFail":"1"} event)"), std::string(R"(LevelFinish {"level":"1"} event)")}) {
        EXPECT_EQ(std::count(firstRunFlurry.begin(), firstRunFlurry.end(), expected), 1) << expected;
        EXPECT_EQ(std::count(firstRunEngine.begin(), firstRunEngine.end(), expected), 1) << expected;
    }
    EXPECT_EQ(firstRunFlurry.back(), "GameSessionTime {} end");
    EXPECT_EQ(firstRunEngine.back(), "GameSessionTime {} event");

    const ChildRun third = Game(frames);
    ASSERT_TRUE(third.Succeeded()) << third.Summary() << third.err;
    EXPECT_EQ(OfSession("flurry", flurry), firstRunFlurry);
    EXPECT_EQ(OfSession("engine", engineSession), firstRunEngine);
}

TEST_F(AnalyticsRuns, ARunKilledOutrightLosesNothingRaisedASecondBeforeTheKill) {
    const ChildRun killed = Game({"--offline", "--realtime", "--frames", "1000000"}, std::chrono::seconds(5));
    ASSERT_TRUE(killed.timedOut) << killed.Summary();
    EXPECT_EQ(killed.signal, SIGKILL);

    auto frames = Online();
    frames.insert(frames.end(), {"--frames", "60"});
    const ChildRun next = Game(frames);
    ASSERT_TRUE(next.Succeeded()) << next.Summary() << next.err;
    const auto flurry = OfSession("flurry", FirstLaunchSession("flurry"));
    const auto engine = OfSession("engine", FirstLaunchSession("engine"));
    EXPECT_EQ(flurry, (std::vector<std::string>{
                          R"(FirstLaunch {"platform":"Mobile"} event)",
                          R"(GameSessionTime {"device":"galaxy s21 5g","platform":"Mobile"} timed)",
                      }));
    EXPECT_EQ(engine, (std::vector<std::string>{
                          R"(FirstLaunch {"platform":"Mobile"} event)",
                          R"(GameSessionTime {"device":"galaxy s21 5g","platform":"Mobile"} event)",
                      }));
}

}  // namespace
