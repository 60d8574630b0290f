// Easing curves (Robert Penner's equations): time, start value `a`, change `b` and duration
// `lerpTotal`, returning the eased value; per-family selectors and one selector for all.
#pragma once

#include <cstdint>

namespace Tarvo::Core::Utils {

// Any other value acts as EaseIn.
enum class EasingInOutType : std::int32_t { EaseIn = 0, EaseOut = 1, EaseInOut = 2 };
// Any other value acts as Sine. The quartic curves have no value here.
enum class EasingLerpsType : std::int32_t {
    Sine = 0,
    Quad = 1,
    Cubic = 2,
    Quint = 3,
    Expo = 4,
    Circ = 5,
    Back = 6,
    Elastic = 7,
    Bounce = 8
};

class EasingLerps {
public:
    static constexpr float kBackOvershoot = 1.70158f;

    static float EaseInSine(float time, float a, float b, float lerpTotal);
    static float EaseOutSine(float time, float a, float b, float lerpTotal);
    // -(b / 2) * (cos(pi * time / lerpTotal) - 1) + a, the cosine in double precision.
    static float EaseInOutSine(float time, float a, float b, float lerpTotal);
    static float EaseInQuad(float time, float a, float b, float lerpTotal);
    static float EaseOutQuad(float time, float a, float b, float lerpTotal);
    static float EaseInOutQuad(float time, float a, float b, float lerpTotal);
    static float EaseInCubic(float time, float a, float b, float lerpTotal);
    static float EaseOutCubic(float time, float a, float b, float lerpTotal);
    static float EaseInOutCubic(float time, float a, float b, float lerpTotal);
    static float EaseInQuart(float time, float a, float b, float lerpTotal);
    static float EaseOutQuart(float time, float a, float b, float lerpTotal);
    static float EaseInOutQuart(float time, float a, float b, float lerpTotal);
    static float EaseInQuint(float time, float a, float b, float lerpTotal);
    static float EaseOutQuint(float time, float a, float b, float lerpTotal);
    static float EaseInOutQuint(float time, float a, float b, float lerpTotal);
    // Exactly the start at time 0 (in), the end at the full duration (out), both (in-out).
    static float EaseInExpo(float time, float a, float b, float lerpTotal);
    static float EaseOutExpo(float time, float a, float b, float lerpTotal);
    static float EaseInOutExpo(float time, float a, float b, float lerpTotal);
    static float EaseInCirc(float time, float a, float b, float lerpTotal);
    static float EaseOutCirc(float time, float a, float b, float lerpTotal);
    static float EaseInOutCirc(float time, float a, float b, float lerpTotal);
    // `s` is the overshoot; in-out scales it by 1.525.
    static float EaseInBack(float time, float a, float b, float lerpTotal, float s = kBackOvershoot);
    static float EaseOutBack(float time, float a, float b, float lerpTotal, float s = kBackOvershoot);
    static float EaseInOutBack(float time, float a, float b, float lerpTotal, float s = kBackOvershoot);
    // Period 0.3 of the duration (0.45 for in-out), amplitude equal to the change.
    static float EaseInElastic(float time, float a, float b, float lerpTotal);
    static float EaseOutElastic(float time, float a, float b, float lerpTotal);
    static float EaseInOutElastic(float time, float a, float b, float lerpTotal);
    static float EaseInBounce(float time, float a, float b, float lerpTotal);
    static float EaseOutBounce(float time, float a, float b, float lerpTotal);
    static float EaseInOutBounce(float time, float a, float b, float lerpTotal);

    static float EaseSine(EasingInOutType inOutType, float time, float a, float b, float lerpTotal);
    static float EaseQuad(EasingInOutType inOutType, float time, float a, float b, float lerpTotal);
    static float EaseCubic(EasingInOutType inOutType, float time, float a, float b, float lerpTotal);
    static float EaseQuart(EasingInOutType inOutType, float time, float a, float b, float lerpTotal);
    static float EaseQuint(EasingInOutType inOutType, float time, float a, float b, float lerpTotal);
    static float EaseExpo(EasingInOutType inOutType, float time, float a, float b, float lerpTotal);
    static float EaseCirc(EasingInOutType inOutType, float time, float a, float b, float lerpTotal);
    static float EaseBack(EasingInOutType inOutType, float time, float a, float b, float lerpTotal,
                          float s = kBackOvershoot);
    static float EaseElastic(EasingInOutType inOutType, float time, float a, float b, float lerpTotal);
    static float EaseBounce(EasingInOutType inOutType, float time, float a, float b, float lerpTotal);

    static float EasingLerp(EasingLerpsType type, EasingInOutType inOutType, float time, float a, float b,
                            float lerpTotal);
};

}  // namespace Tarvo::Core::Utils
