/*
 * Computes easing curves as pure functions that share no state. In each, t is the elapsed time, a
 * the start value, b the total change (not the end value) and d the duration, so the result runs
 * from a at t = 0 to a + b at t = d. Nothing is clamped, so callers keep t within 0 to d, and d
 * must not be zero. EasingLerp picks a family, the family's selector picks in, out or in-out, and
 * that curve does the arithmetic.
 */
#include "sdk/utils/easing_lerps.hpp"

#include <cmath>
#include <numbers>

namespace Tarvo::Core::Utils {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = kPi / 2;
constexpr float kBackInOutScale = 1.525f;
constexpr float kElasticPeriod = 0.3f;
constexpr float kElasticInOutPeriod = 0.45f;
constexpr float kBounceFactor = 7.5625f;
constexpr float kBounceSpan = 2.75f;

// The selectors share one shape: in, out and in-out of a family; other values act as in.
template <class In, class Out, class InOut>
float Select(EasingInOutType inOutType, In in, Out out, InOut inOut) {
    // Only the chosen callable runs; the other curves are not evaluated.
    switch (inOutType) {
        case EasingInOutType::EaseOut:
            return out();
        case EasingInOutType::EaseInOut:
            return inOut();
        case EasingInOutType::EaseIn:
            break;
    }
    return in();
}

}  // namespace

using E = EasingLerps;

float E::EaseInSine(float t, float a, float b, float d) { return -b * std::cos(t / d * kHalfPi) + b + a; }
float E::EaseOutSine(float t, float a, float b, float d) { return b * std::sin(t / d * kHalfPi) + a; }
float E::EaseInOutSine(float t, float a, float b, float d) {
    // The pi here is a double, so the sum is done in double precision and narrowed at the end.
    // Halfway through, the cosine is 0 and the result is a + b / 2.
    return static_cast<float>(-(b / 2) * (std::cos(std::numbers::pi * t / d) - 1) + a);
}

float E::EaseInQuad(float t, float a, float b, float d) {
    t /= d;
    return b * t * t + a;
}
float E::EaseOutQuad(float t, float a, float b, float d) {
    t /= d;
    return -b * t * (t - 2) + a;
}
float E::EaseInOutQuad(float t, float a, float b, float d) {
    // Dividing by half the duration makes t run from 0 to 2, with the halves meeting at 1. At
    // three quarters of the time t is 1.5, then 0.5 after the shift, and the result is a + 0.875 *
    // b.
    t /= d / 2;
    if (t < 1) return b / 2 * t * t + a;
    t -= 1;
    return -b / 2 * (t * (t - 2) - 1) + a;
}

float E::EaseInCubic(float t, float a, float b, float d) {
    t /= d;
    return b * t * t * t + a;
}
float E::EaseOutCubic(float t, float a, float b, float d) {
    // Shifts t to run from -1 to 0, so the cube rises from -1 to 0 and the added 1 turns that into
    // 0 to 1.
    t = t / d - 1;
    return b * (t * t * t + 1) + a;
}
float E::EaseInOutCubic(float t, float a, float b, float d) {
    t /= d / 2;
    if (t < 1) return b / 2 * t * t * t + a;
    // The second half also runs from -1 to 0. At the join the cube is -1, which gives b / 2 + a,
    // the same as the first half.
    t -= 2;
    return b / 2 * (t * t * t + 2) + a;
}

float E::EaseInQuart(float t, float a, float b, float d) {
    t /= d;
    return b * t * t * t * t + a;
}
float E::EaseOutQuart(float t, float a, float b, float d) {
    t = t / d - 1;
    // An even power loses the sign of t: it falls from 1 to 0, so the 1 is subtracted and b
    // negated, unlike in the cubic and quintic curves.
    return -b * (t * t * t * t - 1) + a;
}
float E::EaseInOutQuart(float t, float a, float b, float d) {
    t /= d / 2;
    if (t < 1) return b / 2 * t * t * t * t + a;
    t -= 2;
    return -b / 2 * (t * t * t * t - 2) + a;
}

float E::EaseInQuint(float t, float a, float b, float d) {
    t /= d;
    return b * t * t * t * t * t + a;
}
float E::EaseOutQuint(float t, float a, float b, float d) {
    t = t / d - 1;
    return b * (t * t * t * t * t + 1) + a;
}
float E::EaseInOutQuint(float t, float a, float b, float d) {
    t /= d / 2;
    if (t < 1) return b / 2 * t * t * t * t * t + a;
    t -= 2;
    return b / 2 * (t * t * t * t * t + 2) + a;
}

float E::EaseInExpo(float t, float a, float b, float d) {
    // The power is 1/1024 at the start, not 0, so the exact start value is returned separately.
    return t == 0 ? a : b * std::pow(2.0f, 10 * (t / d - 1)) + a;
}
float E::EaseOutExpo(float t, float a, float b, float d) {
    // The mirrored case: without this test the curve would stop b / 1024 short of its end.
    return t == d ? a + b : b * (-std::pow(2.0f, -10 * t / d) + 1) + a;
}
float E::EaseInOutExpo(float t, float a, float b, float d) {
    if (t == 0) return a;
    if (t == d) return a + b;
    t /= d / 2;
    if (t < 1) return b / 2 * std::pow(2.0f, 10 * (t - 1)) + a;
    t -= 1;
    return b / 2 * (-std::pow(2.0f, -10 * t) + 2) + a;
}

float E::EaseInCirc(float t, float a, float b, float d) {
    t /= d;
    // Follows a quarter circle. Past t = 1 the root's argument is negative and the result is NaN.
    return -b * (std::sqrt(1 - t * t) - 1) + a;
}
float E::EaseOutCirc(float t, float a, float b, float d) {
    t = t / d - 1;
    return b * std::sqrt(1 - t * t) + a;
}
float E::EaseInOutCirc(float t, float a, float b, float d) {
    t /= d / 2;
    if (t < 1) return -b / 2 * (std::sqrt(1 - t * t) - 1) + a;
    t -= 2;
    return b / 2 * (std::sqrt(1 - t * t) + 1) + a;
}

float E::EaseInBack(float t, float a, float b, float d, float s) {
    t /= d;
    // The curve first moves away from the target while (s + 1) * t is below s. With s = 1 and t =
    // 0.25 the result is a - 0.03125 * b; with s = 0 it is a plain cubic.
    return b * t * t * ((s + 1) * t - s) + a;
}
float E::EaseOutBack(float t, float a, float b, float d, float s) {
    t = t / d - 1;
    return b * (t * t * ((s + 1) * t + s) + 1) + a;
}
float E::EaseInOutBack(float t, float a, float b, float d, float s) {
    // Each half covers only half of the change, which would also halve the overshoot; the larger s
    // roughly makes up for it.
    s *= kBackInOutScale;
    t /= d / 2;
    if (t < 1) return b / 2 * (t * t * ((s + 1) * t - s)) + a;
    t -= 2;
    return b / 2 * (t * t * ((s + 1) * t + s) + 2) + a;
}

// With the amplitude equal to the change the phase shift is a quarter period.
float E::EaseInElastic(float t, float a, float b, float d) {
    if (t == 0) return a;
    t /= d;
    if (t == 1) return a + b;
    // The period is a share of the duration, so the number of swings is the same for any d.
    const float p = d * kElasticPeriod;
    const float shift = p / 4;
    // Now t runs from -1 to 0 and the swings grow towards the end. At 0 the quarter-period shift
    // makes the sine -1, which the leading minus turns into a + b.
    t -= 1;
    return -(b * std::pow(2.0f, 10 * t) * std::sin((t * d - shift) * (2 * kPi) / p)) + a;
}
float E::EaseOutElastic(float t, float a, float b, float d) {
    if (t == 0) return a;
    t /= d;
    if (t == 1) return a + b;
    const float p = d * kElasticPeriod;
    const float shift = p / 4;
    return b * std::pow(2.0f, -10 * t) * std::sin((t * d - shift) * (2 * kPi) / p) + b + a;
}
float E::EaseInOutElastic(float t, float a, float b, float d) {
    if (t == 0) return a;
    t /= d / 2;
    // Here t has been scaled to 0 to 2, so the end is at 2, not 1.
    if (t == 2) return a + b;
    const float p = d * kElasticInOutPeriod;
    const float shift = p / 4;
    t -= 1;
    // At the join t is 0 and the sine -1; both halves then give a + b / 2, so there is no jump.
    if (t < 0) return -0.5f * (b * std::pow(2.0f, 10 * t) * std::sin((t * d - shift) * (2 * kPi) / p)) + a;
    return b * std::pow(2.0f, -10 * t) * std::sin((t * d - shift) * (2 * kPi) / p) * 0.5f + b + a;
}

float E::EaseOutBounce(float t, float a, float b, float d) {
    t /= d;
    // The factor 7.5625 is 2.75 squared, so the first arc reaches the full change exactly at t = 1
    // / 2.75.
    if (t < 1 / kBounceSpan) return b * (kBounceFactor * t * t) + a;
    if (t < 2 / kBounceSpan) {
        // Centres t on the arc's turning point. At either edge the distance is 0.5 / 2.75, which
        // adds 0.25 to 0.75 and so meets the neighbouring arc at 1. The later arcs work alike:
        // 0.0625 + 0.9375 and 0.015625 + 0.984375.
        t -= 1.5f / kBounceSpan;
        return b * (kBounceFactor * t * t + 0.75f) + a;
    }
    if (t < 2.5f / kBounceSpan) {
        t -= 2.25f / kBounceSpan;
        return b * (kBounceFactor * t * t + 0.9375f) + a;
    }
    t -= 2.625f / kBounceSpan;
    return b * (kBounceFactor * t * t + 0.984375f) + a;
}
// The out curve played backwards: it is sampled at d - t from a start of 0 and taken away from b.
float E::EaseInBounce(float t, float a, float b, float d) { return b - EaseOutBounce(d - t, 0, b, d) + a; }
float E::EaseInOutBounce(float t, float a, float b, float d) {
    if (t < d / 2) return EaseInBounce(t * 2, 0, b, d) * 0.5f + a;
    // The second half replays the out curve at double speed and half height. At t = 0.75 * d it is
    // sampled at half its time, giving 0.765625 * b, so the result is a + 0.8828 * b.
    return EaseOutBounce(t * 2 - d, 0, b, d) * 0.5f + b * 0.5f + a;
}

// Defines one selector per family; the pasted names require all three curves of that family to
// exist.
#define TARVO_EASING_SELECTOR(Family)                                                                       \
    float E::Ease##Family(EasingInOutType inOut, float t, float a, float b, float d) {                      \
        return Select(                                                                                      \
            inOut, [&] { return EaseIn##Family(t, a, b, d); }, [&] { return EaseOut##Family(t, a, b, d); }, \
            [&] { return EaseInOut##Family(t, a, b, d); });                                                 \
    }
// Back is not in this list because its curves take the extra parameter s; its selector is written
// out below.
TARVO_EASING_SELECTOR(Sine)
TARVO_EASING_SELECTOR(Quad)
TARVO_EASING_SELECTOR(Cubic)
TARVO_EASING_SELECTOR(Quart)
TARVO_EASING_SELECTOR(Quint)
TARVO_EASING_SELECTOR(Expo)
TARVO_EASING_SELECTOR(Circ)
TARVO_EASING_SELECTOR(Elastic)
TARVO_EASING_SELECTOR(Bounce)
#undef TARVO_EASING_SELECTOR

float E::EaseBack(EasingInOutType inOut, float t, float a, float b, float d, float s) {
    return Select(
        inOut, [&] { return EaseInBack(t, a, b, d, s); }, [&] { return EaseOutBack(t, a, b, d, s); },
        [&] { return EaseInOutBack(t, a, b, d, s); });
}

float E::EasingLerp(EasingLerpsType type, EasingInOutType inOut, float t, float a, float b, float d) {
    // Sine leaves the switch and shares the final return with values outside the enumeration, so
    // an unknown type still eases.
    switch (type) {
        case EasingLerpsType::Quad:
            return EaseQuad(inOut, t, a, b, d);
        case EasingLerpsType::Cubic:
            return EaseCubic(inOut, t, a, b, d);
        case EasingLerpsType::Quint:
            return EaseQuint(inOut, t, a, b, d);
        case EasingLerpsType::Expo:
            return EaseExpo(inOut, t, a, b, d);
        case EasingLerpsType::Circ:
            return EaseCirc(inOut, t, a, b, d);
        case EasingLerpsType::Back:
            return EaseBack(inOut, t, a, b, d);
        case EasingLerpsType::Elastic:
            return EaseElastic(inOut, t, a, b, d);
        case EasingLerpsType::Bounce:
            return EaseBounce(inOut, t, a, b, d);
        case EasingLerpsType::Sine:
            break;
    }
    return EaseSine(inOut, t, a, b, d);
}

}  // namespace Tarvo::Core::Utils
