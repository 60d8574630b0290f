#include "engine/core/time.hpp"

#include <gtest/gtest.h>

#include "engine/testing/test_app.hpp"

namespace {

using engine::DateTime;
using engine::Time;
using engine::testing::TestApp;

TEST(Time, ScaledTimeFollowsTheTimeScaleAndRealTimeDoesNot) {
    TestApp app;
    app.Frames(60);
    EXPECT_EQ(Time::frameCount(), 60);
    EXPECT_FLOAT_EQ(Time::time(), 1.0f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 60);

    Time::SetTimeScale(0);
    app.Frames(60);
    EXPECT_FLOAT_EQ(Time::time(), 1.0f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 1.0f / 60);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 2.0f);

    // Thirty frames are half a real second, doubled to one scaled second: time goes from 1.0 to
    // 2.0, while unscaled time goes from 2.0 to 2.5.
    Time::SetTimeScale(2);
    app.Frames(30);
    EXPECT_FLOAT_EQ(Time::time(), 2.0f);
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 2.5f);

    Time::SetTimeScale(-1);  // a negative scale is read as 0
    EXPECT_EQ(Time::timeScale(), 0.0f);
}

TEST(Time, AHeldFrameKeepsGameTimeStillAndTheScaleSetAsItWas) {
    TestApp app;
    bool hold = false;
    int holder = 0;
    Time::HoldGameTimeWhile(&holder, [&hold] { return hold; });
    Time::SetTimeScale(2);
    app.Frames(30);
    ASSERT_FLOAT_EQ(Time::time(), 1.0f);

    // Decided at the frame's start: a condition turning true mid-frame takes the next frame.
    hold = true;
    EXPECT_FALSE(Time::gameTimeHeld());
    app.Frames(60);
    EXPECT_TRUE(Time::gameTimeHeld());
    EXPECT_FLOAT_EQ(Time::time(), 1.0f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 1.0f / 60);
    EXPECT_EQ(Time::timeScale(), 2.0f);

    // A pause set meanwhile outlasts the hold.
    Time::SetTimeScale(0);
    hold = false;
    app.Frames(10);
    EXPECT_FALSE(Time::gameTimeHeld());
    EXPECT_FLOAT_EQ(Time::time(), 1.0f);
    Time::SetTimeScale(1);
    app.Frames(30);
    EXPECT_FLOAT_EQ(Time::time(), 1.5f);

    hold = true;
    Time::ReleaseGameTime(&holder);
    app.Frames(30);
    EXPECT_FALSE(Time::gameTimeHeld());
    EXPECT_FLOAT_EQ(Time::time(), 2.0f);
}

TEST(Time, AFreshApplicationStartsTheClocksAgain) {
    {
        TestApp first;
        Time::SetTimeScale(0.5f);
        first.Frames(10);
    }
    TestApp second;
    EXPECT_EQ(Time::frameCount(), 0);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(Time::time(), 0.0f);
}

TEST(RealClock, PacesFramesToTheApplicationsTargetFrameRate) {
    engine::ApplicationOptions options;
    options.realtime = true;
    options.framesPerSecond = 1000;
    TestApp app(options);
    // Overrides the 1000 frames per second from the options, at which five frames would take only
    // about 5 ms.
    engine::Application::SetTargetFrameRate(20);
    const double start = app.app().clock().Now();
    app.Frames(5);
    // Five frames at 20 per second take at least the four periods between them.
    EXPECT_GE(app.app().clock().Now() - start, 0.2 - 0.01);
}

// At ten million ticks a second, a frame is 166666 and two thirds ticks. Dropping the fraction in
// each frame would lose 40 ticks a second, so exact equality shows that the remainder is carried.
TEST(DateTime, TicksAdvanceExactlyWithSimulatedTime) {
    TestApp app;
    const auto localStart = DateTime::NowTicks();
    const auto utcStart = DateTime::UtcNowTicks();
    for (int seconds = 1; seconds <= 10; ++seconds) {
        app.Frames(60);
        ASSERT_EQ(DateTime::NowTicks() - localStart, seconds * DateTime::TicksPerSecond) << "after " << seconds << " s";
        ASSERT_EQ(DateTime::UtcNowTicks() - utcStart, seconds * DateTime::TicksPerSecond);
    }
    // Ticks count from 0001-01-01: today is well past 2020-01-01 (637134336000000000).
    EXPECT_GT(utcStart, 637'134'336'000'000'000);
}

}  // namespace
