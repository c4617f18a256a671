/*
 * Maps linear progress to eased progress with closed formulas and keeps no state between calls.
 * Evaluate returns exact values at both ends, then switches to one formula; the power and bounce
 * curves share the small helpers above it, with the In and InOut forms built by mirroring and
 * halving. RegisterNames hands the registry a hand-written list pairing text names with
 * enumerators. A new curve therefore needs a case in the switch and a pair in that list.
 */
#include "engine/animation/Easing.h"

#include <cmath>

#include "engine/scene/Registry.h"

namespace Platform::Easing {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;
// Each half of InOutBack is scaled by 0.5, which would also halve the overshoot. The larger
// constant, about 2.595, dips to roughly -0.2, and halving gives the same 0.1 overshoot as InBack.
constexpr float kBackInOut = kBack * 1.525f;

// Four parabolas of equal curvature n, each shifted so that neighbours meet at height 1. At t =
// 1/2.75 the first gives 7.5625 / 7.5625 = 1 and the second gives 0.25 + 0.75 = 1; changing one
// constant alone breaks the joins.
float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.f / d) return n * t * t;
    if (t < 2.f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Needs n of at least 1: the loop multiplies n - 1 times, so 0 would return t instead of 1.
float Pow(float t, int n) {
    float r = t;
    for (int i = 1; i < n; ++i) r *= t;
    return r;
}

// The In, Out and InOut forms of a power curve t^n.
float InPow(float t, int n) { return Pow(t, n); }
// The In curve turned by half a turn: for n = 2 and t = 0.5 it gives 1 - 0.25 = 0.75.
float OutPow(float t, int n) { return 1.f - Pow(1.f - t, n); }
// Squeezes the In form into the first half and the Out form into the second, meeting at 0.5. For n
// = 2, t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
float InOutPow(float t, int n) {
    return t < 0.5f ? 0.5f * Pow(2.f * t, n) : 1.f - 0.5f * Pow(2.f - 2.f * t, n);
}

}  // namespace

float Evaluate(Ease ease, float t) {
    // Exact end points for every curve, whatever the rounding of the formulas.
    if (t <= 0.f) return 0.f;
    // Input beyond the range is clamped by these two returns. They also matter to the formulas
    // below: InExpo would give 2^-10 at t = 0, not 0, and the circular curves need t within the
    // range to keep their square roots real.
    if (t >= 1.f) return 1.f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1.f - std::cos(t * kPi * 0.5f);
        case Ease::OutSine: return std::sin(t * kPi * 0.5f);
        case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1.f);
        case Ease::InQuad: return InPow(t, 2);
        case Ease::OutQuad: return OutPow(t, 2);
        case Ease::InOutQuad: return InOutPow(t, 2);
        case Ease::InCubic: return InPow(t, 3);
        case Ease::OutCubic: return OutPow(t, 3);
        case Ease::InOutCubic: return InOutPow(t, 3);
        case Ease::InQuart: return InPow(t, 4);
        case Ease::OutQuart: return OutPow(t, 4);
        case Ease::InOutQuart: return InOutPow(t, 4);
        case Ease::InQuint: return InPow(t, 5);
        case Ease::OutQuint: return OutPow(t, 5);
        case Ease::InOutQuint: return InOutPow(t, 5);
        case Ease::InExpo: return std::exp2(10.f * (t - 1.f));
        case Ease::OutExpo: return 1.f - std::exp2(-10.f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? 0.5f * std::exp2(20.f * t - 10.f) : 1.f - 0.5f * std::exp2(-20.f * t + 10.f);
        case Ease::InCirc: return 1.f - std::sqrt(1.f - t * t);
        case Ease::OutCirc: return std::sqrt(1.f - (t - 1.f) * (t - 1.f));
        case Ease::InOutCirc:
            return t < 0.5f ? 0.5f * (1.f - std::sqrt(1.f - 4.f * t * t))
                            : 0.5f * (std::sqrt(1.f - (2.f * t - 2.f) * (2.f * t - 2.f)) + 1.f);
        case Ease::InBack: return t * t * ((kBack + 1.f) * t - kBack);
        case Ease::OutBack: {
            const float u = t - 1.f;
            return u * u * ((kBack + 1.f) * u + kBack) + 1.f;
        }
        case Ease::InOutBack: {
            const float u = 2.f * t;
            if (u < 1.f) return 0.5f * (u * u * ((kBackInOut + 1.f) * u - kBackInOut));
            const float v = u - 2.f;
            return 0.5f * (v * v * ((kBackInOut + 1.f) * v + kBackInOut) + 2.f);
        }
        // Elastic: a decaying sine with a period of 0.3 of the pass (0.45 for InOut).
        case Ease::InElastic: {
            // The quarter-period shift s puts the sine at -1 when u = 0, so the curve arrives at
            // exactly 1 there.
            constexpr float p = 0.3f, s = p / 4.f;
            const float u = t - 1.f;
            return -std::exp2(10.f * u) * std::sin((u - s) * 2.f * kPi / p);
        }
        case Ease::OutElastic: {
            constexpr float p = 0.3f, s = p / 4.f;
            return std::exp2(-10.f * t) * std::sin((t - s) * 2.f * kPi / p) + 1.f;
        }
        case Ease::InOutElastic: {
            constexpr float p = 0.45f, s = p / 4.f;
            const float u = 2.f * t - 1.f;
            // At u = 0 this half gives 0.5 and the other gives -0.5 + 1 = 0.5, so the two join
            // without a step.
            if (u < 0.f) return -0.5f * std::exp2(10.f * u) * std::sin((u - s) * 2.f * kPi / p);
            return 0.5f * std::exp2(-10.f * u) * std::sin((u - s) * 2.f * kPi / p) + 1.f;
        }
        case Ease::InBounce: return 1.f - OutBounce(1.f - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? 0.5f * (1.f - OutBounce(1.f - 2.f * t)) : 0.5f * OutBounce(2.f * t - 1.f) + 0.5f;
    }
    // Reached for a value that matches no enumerator, such as one cast from a number; it then
    // behaves as Linear.
    return t;
}

void RegisterNames() {
    Registry::Enum<Ease>({
        {"Linear", Ease::Linear},
        {"InSine", Ease::InSine}, {"OutSine", Ease::OutSine}, {"InOutSine", Ease::InOutSine},
        {"InQuad", Ease::InQuad}, {"OutQuad", Ease::OutQuad}, {"InOutQuad", Ease::InOutQuad},
        {"InCubic", Ease::InCubic}, {"OutCubic", Ease::OutCubic}, {"InOutCubic", Ease::InOutCubic},
        {"InQuart", Ease::InQuart}, {"OutQuart", Ease::OutQuart}, {"InOutQuart", Ease::InOutQuart},
        {"InQuint", Ease::InQuint}, {"OutQuint", Ease::OutQuint}, {"InOutQuint", Ease::InOutQuint},
        {"InExpo", Ease::InExpo}, {"OutExpo", Ease::OutExpo}, {"InOutExpo", Ease::InOutExpo},
        {"InCirc", Ease::InCirc}, {"OutCirc", Ease::OutCirc}, {"InOutCirc", Ease::InOutCirc},
        {"InBack", Ease::InBack}, {"OutBack", Ease::OutBack}, {"InOutBack", Ease::InOutBack},
        {"InElastic", Ease::InElastic}, {"OutElastic", Ease::OutElastic}, {"InOutElastic", Ease::InOutElastic},
        {"InBounce", Ease::InBounce}, {"OutBounce", Ease::OutBounce}, {"InOutBounce", Ease::InOutBounce},
    });
    Registry::Enum<LoopType>({{"Restart", LoopType::Restart}, {"Yoyo", LoopType::Yoyo}, {"Incremental", LoopType::Incremental}});
}

}  // namespace Platform::Easing
