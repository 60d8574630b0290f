/*
 * Runs a table of easing curves through one set of checks: each curve is called at the start, the
 * middle and the end of its duration and compared with expected values. Where a row names a
 * selector type, the general EasingLerp must give exactly the same number as the direct call.
 * Curves take the time, the start value, the change and the duration, in that order. Selector
 * values outside the enums are checked apart, as they must fall back and not fail.
 */
#include "sdk/utils/easing_lerps.hpp"

#include <gtest/gtest.h>

#include <optional>

using Tarvo::Core::Utils::EasingInOutType;
using Tarvo::Core::Utils::EasingLerps;
using Tarvo::Core::Utils::EasingLerpsType;

namespace {

using Curve = float (*)(float, float, float, float);

// The Back curves take a further argument, which may be left out. Default arguments are not part
// of a function pointer type, so these wrappers are needed to fit them into the table.
float InBack(float t, float a, float b, float d) { return EasingLerps::EaseInBack(t, a, b, d); }
float OutBack(float t, float a, float b, float d) { return EasingLerps::EaseOutBack(t, a, b, d); }
float InOutBack(float t, float a, float b, float d) { return EasingLerps::EaseInOutBack(t, a, b, d); }

// One curve with its direct function, its selector values and its expected middle. An empty type
// skips the comparison with the selector.
struct Row {
    const char* name;
    Curve curve;
    std::optional<EasingLerpsType> type;  // none for the quartic curves
    EasingInOutType inOut;
    float middle;  // the value at half the duration, for start 0 and change 1
};

using T = EasingLerpsType;
using IO = EasingInOutType;
// Within a family the ease-in and ease-out middles add up to 1, as in 0.25 + 0.75 for Quad, and
// the combined curve passes through 0.5. Back and Elastic leave the range 0 to 1 on purpose, so
// their middles are negative or above 1. A new curve needs a row here to be covered.
const Row kRows[] = {
    {"InSine", EasingLerps::EaseInSine, T::Sine, IO::EaseIn, 0.2928932f},
    {"OutSine", EasingLerps::EaseOutSine, T::Sine, IO::EaseOut, 0.7071068f},
    {"InOutSine", EasingLerps::EaseInOutSine, T::Sine, IO::EaseInOut, 0.5f},
    {"InQuad", EasingLerps::EaseInQuad, T::Quad, IO::EaseIn, 0.25f},
    {"OutQuad", EasingLerps::EaseOutQuad, T::Quad, IO::EaseOut, 0.75f},
    {"InOutQuad", EasingLerps::EaseInOutQuad, T::Quad, IO::EaseInOut, 0.5f},
    {"InCubic", EasingLerps::EaseInCubic, T::Cubic, IO::EaseIn, 0.125f},
    {"OutCubic", EasingLerps::EaseOutCubic, T::Cubic, IO::EaseOut, 0.875f},
    {"InOutCubic", EasingLerps::EaseInOutCubic, T::Cubic, IO::EaseInOut, 0.5f},
    {"InQuart", EasingLerps::EaseInQuart, std::nullopt, IO::EaseIn, 0.0625f},
    {"OutQuart", EasingLerps::EaseOutQuart, std::nullopt, IO::EaseOut, 0.9375f},
    {"InOutQuart", EasingLerps::EaseInOutQuart, std::nullopt, IO::EaseInOut, 0.5f},
    {"InQuint", EasingLerps::EaseInQuint, T::Quint, IO::EaseIn, 0.03125f},
    {"OutQuint", EasingLerps::EaseOutQuint, T::Quint, IO::EaseOut, 0.96875f},
    {"InOutQuint", EasingLerps::EaseInOutQuint, T::Quint, IO::EaseInOut, 0.5f},
    {"InExpo", EasingLerps::EaseInExpo, T::Expo, IO::EaseIn, 0.03125f},
    {"OutExpo", EasingLerps::EaseOutExpo, T::Expo, IO::EaseOut, 0.96875f},
    {"InOutExpo", EasingLerps::EaseInOutExpo, T::Expo, IO::EaseInOut, 0.5f},
    {"InCirc", EasingLerps::EaseInCirc, T::Circ, IO::EaseIn, 0.1339746f},
    {"OutCirc", EasingLerps::EaseOutCirc, T::Circ, IO::EaseOut, 0.8660254f},
    {"InOutCirc", EasingLerps::EaseInOutCirc, T::Circ, IO::EaseInOut, 0.5f},
    {"InBack", InBack, T::Back, IO::EaseIn, -0.0876975f},
    {"OutBack", OutBack, T::Back, IO::EaseOut, 1.0876975f},
    {"InOutBack", InOutBack, T::Back, IO::EaseInOut, 0.5f},
    {"InElastic", EasingLerps::EaseInElastic, T::Elastic, IO::EaseIn, -0.015625f},
    {"OutElastic", EasingLerps::EaseOutElastic, T::Elastic, IO::EaseOut, 1.015625f},
    {"InOutElastic", EasingLerps::EaseInOutElastic, T::Elastic, IO::EaseInOut, 0.5f},
    {"InBounce", EasingLerps::EaseInBounce, T::Bounce, IO::EaseIn, 0.234375f},
    {"OutBounce", EasingLerps::EaseOutBounce, T::Bounce, IO::EaseOut, 0.765625f},
    {"InOutBounce", EasingLerps::EaseInOutBounce, T::Bounce, IO::EaseInOut, 0.5f},
};

}  // namespace

// Start 10, change 20, duration 2: every curve runs from 10 to 30.
TEST(EasingLerps, EveryCurveAtTheStartTheMiddleAndTheEnd) {
    // Here b is the change and not the end value, so the end is a + b = 30.
    constexpr float a = 10, b = 20, d = 2, tolerance = 1e-4f;
    for (const auto& row : kRows) {
        EXPECT_NEAR(row.curve(0, a, b, d), a, tolerance) << row.name;
        // Time 1 of 2 is the middle, and the table value is scaled to the range: InQuad gives 10 +
        // 20 * 0.25 = 15, while InBack gives 10 - 20 * 0.0876975 = 8.246, below the start.
        EXPECT_NEAR(row.curve(1, a, b, d), a + b * row.middle, tolerance) << row.name;
        EXPECT_NEAR(row.curve(2, a, b, d), a + b, tolerance) << row.name;
        if (row.type) {
            // Compared without tolerance because both calls should go through the same
            // calculation. For Back this also means that the selector uses the same default for
            // the extra argument.
            EXPECT_EQ(EasingLerps::EasingLerp(*row.type, row.inOut, 1, a, b, d), row.curve(1, a, b, d)) << row.name;
        }
    }
    // Exact where the curves promise it.
    EXPECT_EQ(EasingLerps::EaseInExpo(0, a, b, d), a);
    // A plain power of two never quite arrives: it would stop 20 / 1024, about 0.02, short of 30.
    // The end points therefore need cases of their own.
    EXPECT_EQ(EasingLerps::EaseOutExpo(2, a, b, d), a + b);
    EXPECT_EQ(EasingLerps::EaseInOutExpo(0, a, b, d), a);
    EXPECT_EQ(EasingLerps::EaseInOutExpo(2, a, b, d), a + b);
}

TEST(EasingLerps, UnknownSelectorValuesActAsSineAndEaseIn) {
    const auto unknownType = static_cast<EasingLerpsType>(42);
    const auto unknownInOut = static_cast<EasingInOutType>(-1);
    // Only the unknown half of the selection is replaced: the type becomes Sine, while EaseOut is
    // still honoured.
    EXPECT_EQ(EasingLerps::EasingLerp(unknownType, IO::EaseOut, 0.5f, 0, 1, 1),
              EasingLerps::EaseOutSine(0.5f, 0, 1, 1));
    // The reverse case keeps Cubic and turns the unknown direction into EaseIn.
    EXPECT_EQ(EasingLerps::EasingLerp(T::Cubic, unknownInOut, 0.5f, 0, 1, 1), EasingLerps::EaseInCubic(0.5f, 0, 1, 1));
    // The extra argument, here 3, must still be passed on when the direction falls back.
    EXPECT_EQ(EasingLerps::EaseBack(unknownInOut, 0.5f, 0, 1, 1, 3), EasingLerps::EaseInBack(0.5f, 0, 1, 1, 3));
}
