/*
 * Checks a result handle that can be observed by callbacks, by a routine yielding on it and by an
 * engine completion. SetResult stores the value, runs the subscribers in the order they were
 * added, and only then stops the handle from waiting. A routine held on the handle goes on in a
 * later frame, after the subscribers. The tests append to a list of strings, so order and
 * repetition are checked along with the values.
 */
#include "sdk/utils/async_handler.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/sdk/routine_host.hpp"

using Tarvo::Core::Utils::AsyncHandler;

namespace {

struct Reward {
    int coins = 0;
};

}  // namespace

// Reading a result before one is set is allowed and gives the type's default: false for a bool,
// null for a shared pointer.
TEST(AsyncHandler, ANewHandleWaitsAndHoldsTheDefault) {
    AsyncHandler<bool> flag;
    AsyncHandler<std::shared_ptr<Reward>> reward;
    EXPECT_TRUE(flag.keepWaiting());
    EXPECT_FALSE(flag.GetResult());
    EXPECT_TRUE(reward.keepWaiting());
    EXPECT_EQ(reward.GetResult(), nullptr);
}

TEST(AsyncHandler, SubscribersRunInOrderSeeingTheResultWhileTheHandleStillWaits) {
    engine::testing::TestApp app;
    AsyncHandler<bool> handle;
    std::vector<std::string> seen;
    for (const char* name : {"first", "second"}) {
        // The name is captured by value because the loop variable is gone when the callback runs.
        // The handle is captured by reference so that the callback sees its state in the middle of
        // SetResult.
        handle.OnComplete([&, name](bool result) {
            seen.push_back(std::string(name) + " result=" + std::to_string(result) + " get=" +
                           std::to_string(handle.GetResult()) + " waiting=" + std::to_string(handle.keepWaiting()));
        });
    }
    handle.SetResult(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"first result=1 get=1 waiting=1", "second result=1 get=1 waiting=1"}));
    EXPECT_FALSE(handle.keepWaiting());
    EXPECT_TRUE(handle.Completion().Succeeded());
}

TEST(AsyncHandler, NoReplayForLateSubscribersAndASecondResultTellsTheSubscribersAgain) {
    engine::testing::TestApp app;
    AsyncHandler<int> handle;
    std::vector<std::string> seen;
    // The returned token is kept because Unsubscribe needs it to remove just this callback.
    const auto early = handle.OnComplete([&](int result) { seen.push_back("early " + std::to_string(result)); });
    handle.SetResult(1);
    handle.OnComplete([&](int result) { seen.push_back("late " + std::to_string(result)); });
    EXPECT_EQ(seen, (std::vector<std::string>{"early 1"}));

    handle.SetResult(2);
    EXPECT_EQ(handle.GetResult(), 2);
    EXPECT_FALSE(handle.keepWaiting());
    handle.Unsubscribe(early);
    handle.SetResult(3);
    // Result 1 reaches only "early", since "late" was not there yet. Result 2 reaches both in
    // order, and result 3 only "late", after the other is unsubscribed.
    EXPECT_EQ(seen, (std::vector<std::string>{"early 1", "early 2", "late 2", "late 3"}));
}

TEST(AsyncHandler, AWaitingRoutineResumesAfterEverySubscriberEvenOneThatThrows) {
    engine::testing::TestApp app;
    AsyncHandler<std::shared_ptr<Reward>> handle;
    std::vector<std::string> seen;
    handle.OnComplete([](const std::shared_ptr<Reward>&) { throw std::runtime_error("subscriber failed"); });
    handle.OnComplete([&](const std::shared_ptr<Reward>& reward) { seen.push_back(std::to_string(reward->coins)); });

    // The handle is taken by value, so the coroutine frame holds its own copy across the
    // suspension. Copies share their state: the result set on the original below wakes this one.
    auto wait = [](AsyncHandler<std::shared_ptr<Reward>> waited, std::vector<std::string>& log) -> engine::Routine {
        co_yield waited;
        log.push_back("resumed with " + std::to_string(waited.GetResult()->coins));
    };
    const auto routine = sdk_test::RunOnHost(wait(handle, seen));
    app.Frames(3);
    EXPECT_TRUE(app.world().IsRunning(routine));

    handle.SetResult(std::make_shared<Reward>(Reward{250}));
    // The subscriber after the throwing one has already run, but the routine has not: it needs the
    // next frame.
    EXPECT_EQ(seen, (std::vector<std::string>{"250"}));
    // The exception ends in the log and does not leave SetResult, so it blocks neither later
    // subscribers nor the waiting routine.
    EXPECT_TRUE(app.LogContains("subscriber failed"));
    app.Frames(1);
    EXPECT_FALSE(app.world().IsRunning(routine));
    EXPECT_EQ(seen, (std::vector<std::string>{"250", "resumed with 250"}));
}

TEST(AsyncHandler, TheCompletionJoinsTheEnginesTimeOuts) {
    engine::testing::TestApp app;
    AsyncHandler<bool> answered;
    AsyncHandler<bool> silent;
    const auto answeredInTime = engine::WithTimeout(answered.Completion(), 1.0, engine::TimeKind::Game);
    const auto timedOut = engine::WithTimeout(silent.Completion(), 1.0, engine::TimeKind::Game);
    // A false result still counts as completion, so this time-out succeeds. It has to be set
    // before the clock moves past the limit of 1 s.
    answered.SetResult(false);
    app.Seconds(1.5);
    EXPECT_TRUE(answeredInTime.Succeeded());
    EXPECT_TRUE(timedOut.Failed());
    EXPECT_EQ(timedOut.Error(), "timed out after 1 s");
}
