#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <list>
#include <stdexcept>
#include <vector>

#include "engine/core/random.hpp"
#include "engine/core/time.hpp"
#include "engine/testing/test_app.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/ui_builder.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/utils/misc_methods.hpp"
#include "sdk/utils/vexa_mathf.hpp"

using Tarvo::Core::Utils::MiscMethods;
using Tarvo::Core::Utils::Extension::Vexa_Mathf;

namespace {

// 86,400 seconds of 10,000,000 ticks each.
constexpr std::int64_t kTicksPerDay = 864'000'000'000;
constexpr std::int64_t k2015January1 = 635'556'672'000'000'000;  // a Thursday

// Sets the engine's local clock to `ticks` from now on.
void SetLocalClock(engine::testing::TestApp& app, std::int64_t ticks) { app.SetWallClock(ticks, ticks); }

using engine::testing::OnDevice;

// A started SDK manager, an event system and an empty canvas to put buttons on.
struct Menu {
    engine::EventSystem* events;
    engine::GameObject* canvas;
};
// Needs a live TestApp. The manager check is an EXPECT because an ASSERT returns without a value
// and cannot be used in a function that returns one.
Menu StartMenu() {
    Tarvo::RegisterSdkContent();
    EXPECT_NE(Tarvo::TarvoManager::Instance(), nullptr);
    return {engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>(),
            engine::ui::MakeCanvas("Menu")};
}

}  // namespace

TEST(VexaMathf, ClampTestsTheLowerBoundFirst) {
    // The last two rows have the bounds swapped, which shows the order of the tests: 4 is below
    // the minimum 5 and gives 5 at once, while 6 passes that test and is then cut to 3. Testing
    // the maximum first would turn 4 into 3.
    const std::array<std::array<int, 4>, 5> cases{{
        {5, 0, 10, 5},
        {-1, 0, 10, 0},
        {11, 0, 10, 10},
        {4, 5, 3, 5},
        {6, 5, 3, 3},
    }};
    for (const auto& [value, min, max, expected] : cases)
        EXPECT_EQ(Vexa_Mathf::Clamp(value, min, max), expected) << value << " in " << min << ".." << max;
}

TEST(VexaMathf, ArraysAreBuiltInOrderAndPicksNeedAnElement) {
    engine::testing::TestApp app;
    std::vector<std::size_t> calls;
    // With a length of 0 the callback must not run at all.
    const auto none = Vexa_Mathf::GetNewArrayOf(0, [&](std::size_t i) {
        calls.push_back(i);
        return i;
    });
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(calls.empty());
    const auto squares = Vexa_Mathf::GetNewArrayOf(3, [&](std::size_t i) {
        calls.push_back(i);
        return static_cast<int>(i * i);
    });
    EXPECT_EQ(squares, (std::vector<int>{0, 1, 4}));
    // The callback runs once per index in ascending order, so callbacks with side effects can rely
    // on it.
    EXPECT_EQ(calls, (std::vector<std::size_t>{0, 1, 2}));

    const std::vector<int> empty;
    const std::array<int, 0> emptyArray{};
    // An empty source has nothing to return, so the pick throws instead of reading past the end.
    EXPECT_THROW(Vexa_Mathf::RandomElementFrom(empty), std::out_of_range);
    EXPECT_THROW(Vexa_Mathf::RandomElementFrom(emptyArray), std::out_of_range);
    const std::array<int, 3> three{7, 8, 9};
    for (int i = 0; i < 30; ++i) {
        const int picked = Vexa_Mathf::RandomElementFrom(three);
        EXPECT_TRUE(picked >= 7 && picked <= 9) << picked;
    }
}

TEST(Shuffles, KeepEveryElement) {
    engine::testing::TestApp app;
    // A shuffle may by chance return the original order. The fixed seed makes the check for a
    // changed order give the same answer on each run.
    engine::Random::InitState(3);
    std::vector<int> list{1, 2, 3, 4, 5, 6, 7, 8};
    std::array<int, 8> array{1, 2, 3, 4, 5, 6, 7, 8};
    Vexa_Mathf::Shuffle(list);
    MiscMethods::Shuffle(std::span<int>(array));
    // Elements of vector<bool> are proxies and not bool references, so swapping them is a case of
    // its own. One true among three must remain.
    std::vector<bool> flags{true, false, false};
    Vexa_Mathf::Shuffle(flags);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 1);
    EXPECT_NE(list, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Sorting comes after the check for a changed order, and then shows that no element was lost
    // or doubled.
    std::sort(list.begin(), list.end());
    std::sort(array.begin(), array.end());
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(array, (std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(MovingAverage, SlidesOverTheWindowAndRefusesAnEmptyWindow) {
    std::list<float> window;
    std::vector<float> averages;
    for (const float value : {1.0f, 2.0f, 3.0f, 4.0f})
        averages.push_back(MiscMethods::GetMovingAverage(window, value, 3));
    // The averages are 1, 3 / 2 = 1.5 and 6 / 3 = 2; then 1 drops out and (2 + 3 + 4) / 3 = 3.
    EXPECT_EQ(averages, (std::vector<float>{1, 1.5f, 2, 3}));
    EXPECT_EQ(window, (std::list<float>{2, 3, 4}));

    // A longer list shrinks by one per call.
    std::list<float> longer{1, 1, 1, 1, 1};
    MiscMethods::GetMovingAverage(longer, 6, 2);
    // Five values plus the new one, less one dropped, leave five: a single call does not cut the
    // list down to the window of 2.
    EXPECT_EQ(longer.size(), 5u);

    // The size is refused before the list is touched, so the caller's values survive the
    // exception.
    for (const int size : {0, -1}) {
        std::list<float> empty;
        EXPECT_THROW(MiscMethods::GetMovingAverage(empty, 1, size), std::invalid_argument);
        EXPECT_TRUE(empty.empty());
        std::list<float> filled{1, 2};
        EXPECT_THROW(MiscMethods::GetMovingAverage(filled, 1, size), std::invalid_argument);
        EXPECT_EQ(filled, (std::list<float>{1, 2}));
    }
}

TEST(WeekOfYear, EveryFridayStartsAWeekAndTheClockIsTheEngines) {
    engine::testing::TestApp app;
    struct Case {
        std::int64_t day;  // days after 1 January 2015
        int week;
    };
    // 2015 starts on a Thursday, 2016 on a Friday.
    const Case cases[] = {{0, 1}, {1, 2}, {7, 2}, {8, 3}, {364, 53}, {365, 1}, {371, 1}, {372, 2}};
    // Day 1 is the first Friday and starts week 2, day 8 the next and starts week 3. Day 364 is
    // the last of 2015, after 52 Fridays, hence week 53. Day 365 is itself a Friday, but the new
    // year starts again at week 1, so week 2 begins only on day 372.
    for (const auto& c : cases) {
        // Half a day is added so that each case lies at noon, well away from midnight.
        SetLocalClock(app, k2015January1 + c.day * kTicksPerDay + kTicksPerDay / 2);
        EXPECT_EQ(MiscMethods::WeekOfYear(), c.week) << "day " << c.day;
    }

    // A second before the Friday, then frames of the simulated clock carry it over.
    SetLocalClock(app, k2015January1 + kTicksPerDay - engine::DateTime::TicksPerSecond);
    EXPECT_EQ(MiscMethods::WeekOfYear(), 1);
    // Two seconds from 23:59:59 on Thursday lead to 00:00:01 on Friday, which is enough to change
    // the week.
    app.Seconds(2);
    EXPECT_EQ(MiscMethods::WeekOfYear(), 2);
}

TEST(SelectActiveButton, PhonesKeepTheirFocus) {
    engine::testing::TestApp app(OnDevice("android-phone"));
    const auto [events, canvas] = StartMenu();
    auto* play = engine::ui::MakeButton(canvas, "Play", engine::ui::kCenter, {0, 0}, {200, 80}, "Play", {}, nullptr);
    // The button is active and passed in directly, so only the device can be the reason for the
    // refusal.
    EXPECT_FALSE(MiscMethods::SelectActiveButton(play->gameObject()));
    EXPECT_EQ(events->currentSelectedGameObject(), nullptr);
}

TEST(SelectActiveButton, OnTvTheFirstProbeColumnThatHitsWins) {
    engine::testing::TestApp app(OnDevice("fire-tv"));
    const auto [events, canvas] = StartMenu();
    // The bottom of the second column is probed after the whole first column, top included.
    engine::ui::MakeButton(canvas, "BottomSecondColumn", engine::ui::kBottomLeft, {64, 30}, {60, 60}, "B", {}, nullptr);
    // Made after the other button, so winning here comes from the probe order and not from the
    // order of creation.
    auto* topLeft =
        engine::ui::MakeButton(canvas, "TopLeft", engine::ui::kTopLeft, {20, -60}, {60, 60}, "A", {}, nullptr);
    EXPECT_TRUE(MiscMethods::SelectActiveButton());
    EXPECT_EQ(events->currentSelectedGameObject(), topLeft->gameObject());

    // A given active object wins over the probe.
    auto* other = engine::ui::MakeButton(canvas, "Other", engine::ui::kCenter, {0, 0}, {60, 60}, "C", {}, nullptr);
    // The top left button is still selected at this point, so the call must also replace an
    // existing selection.
    EXPECT_TRUE(MiscMethods::SelectActiveButton(other->gameObject()));
    EXPECT_EQ(events->currentSelectedGameObject(), other->gameObject());
}
