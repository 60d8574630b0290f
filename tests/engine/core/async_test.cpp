/*
 * Checks AsyncResult, a handle to an outcome that is set once, and the helpers that combine such
 * handles. Copies share one state, so a routine or a combined result holding a copy sees the
 * completion made through the original. Subscribers run as part of the completing call, while a
 * waiting routine resumes only when frames are stepped.
 */
#include "engine/core/async.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/routine.hpp"
#include "engine/core/time.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/engine/engine_test_support.hpp"

namespace {

using engine::AsyncResult;
using engine::AsyncWait;
using engine::Routine;
using engine::TimeKind;
using engine::testing::TestApp;
using enginetest::Frame;

TEST(AsyncResult, CompletesOnceAndSubscribersSeeTheFirstOutcome) {
    TestApp app;
    AsyncResult<int> result;
    std::vector<std::string> seen;
    result.Then([&](const AsyncResult<int>& done) { seen.push_back("first " + std::to_string(done.Value())); });
    // The return value tells whether this call settled the result, so later attempts get false and
    // change nothing.
    EXPECT_TRUE(result.SetValue(7));
    EXPECT_FALSE(result.SetValue(8));
    EXPECT_FALSE(result.SetError("late"));
    // Subscribing to a finished result still delivers the outcome, with no frame in between.
    result.Then([&](const AsyncResult<int>& done) { seen.push_back("late " + std::to_string(done.Value())); });
    EXPECT_EQ(seen, (std::vector<std::string>{"first 7", "late 7"}));
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.Error(), "");
}

TEST(AsyncResult, AThrowingSubscriberIsLoggedAndTheOthersStillRunButNotTheUnsubscribed) {
    TestApp app;
    AsyncResult<void> result;
    int calls = 0;
    result.OnDone([](const AsyncWait&) { throw std::runtime_error("boom"); });
    const auto gone = result.OnDone([&](const AsyncWait&) { calls += 100; });
    // The weights show who ran: 10 is this subscriber seeing a failure, 1 would be a success, and
    // 110 would mean the unsubscribed one ran too.
    result.OnDone([&](const AsyncWait& done) { calls += done.Failed() ? 10 : 1; });
    result.Unsubscribe(gone);
    result.SetError("refused");
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(result.Error(), "refused");
    EXPECT_TRUE(app.LogContains("boom"));
}

TEST(AsyncResult, ARoutineResumesInTheFrameAfterTheResultCompletes) {
    TestApp app;
    AsyncResult<std::string> result;
    int resumedAt = -1;
    std::string value;
    auto* host = enginetest::MakeHost();
    // The lambda captures nothing and takes parameters instead. A coroutine copies its parameters
    // into its own frame, whereas captures would die with the temporary lambda at the end of this
    // statement.
    host->StartRoutine([](AsyncResult<std::string> wait, int& at, std::string& got) -> Routine {
        co_yield wait;
        at = Frame();
        got = wait.Value();
    }(result, resumedAt, value));
    app.Frames(3);
    EXPECT_EQ(resumedAt, -1);
    result.SetValue("ready");
    // The result completes between frames, after frame 3, so the routine has to resume in frame 4.
    const int completedAt = Frame();
    app.Frames(1);
    EXPECT_EQ(resumedAt, completedAt + 1);
    EXPECT_EQ(value, "ready");
}

TEST(AsyncResult, WhenAnyNamesTheFirstAndWhenAllFailsOnTheFirstError) {
    TestApp app;
    AsyncResult<int> a;
    AsyncResult<void> b;
    AsyncResult<std::string> c;
    const auto any = engine::WhenAny({a, b, c});
    const auto all = engine::WhenAll({a, b, c});
    // The last in the list finishes first, so WhenAny reports index 2 and keeps it when a
    // completes afterwards.
    c.SetValue("c");
    a.SetValue(1);
    ASSERT_TRUE(any.Succeeded());
    EXPECT_EQ(any.Value(), 2u);
    EXPECT_FALSE(all.IsDone());
    b.SetError("b broke");
    EXPECT_EQ(all.Error(), "b broke");
    // With nothing to wait for, WhenAll succeeds at once.
    EXPECT_TRUE(engine::WhenAll({}).Succeeded());

    AsyncResult<void> d;
    // Here a is already complete, so only d is outstanding.
    const auto both = engine::WhenAll({a, d});
    d.SetValue();
    EXPECT_TRUE(both.Succeeded());
}

TEST(AsyncResult, WithTimeoutFollowsGameOrRealTime) {
    TestApp app;
    AsyncResult<int> never;
    const auto game = engine::WithTimeout(never, 1.0, TimeKind::Game);
    const auto real = engine::WithTimeout(never, 1.0, TimeKind::Real);
    // Game time now stands still, so 1.1 seconds of frames pass the real deadline and leave the
    // game one untouched.
    engine::Time::SetTimeScale(0);
    app.Seconds(1.1);
    EXPECT_FALSE(game.IsDone());
    EXPECT_EQ(real.Error(), "timed out after 1 s");
    engine::Time::SetTimeScale(1);
    app.Seconds(1.1);
    EXPECT_EQ(game.Error(), "timed out after 1 s");

    AsyncResult<int> quick;
    const auto inTime = engine::WithTimeout(quick, 5.0, TimeKind::Real);
    quick.SetValue(3);
    // Runs past the 5 second deadline to show that the expired timeout does not replace a value
    // that arrived earlier.
    app.Seconds(6);
    ASSERT_TRUE(inTime.Succeeded());
    EXPECT_EQ(inTime.Value(), 3);
}

}  // namespace
