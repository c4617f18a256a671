#pragma once
// Easing curves for tweens: each maps the linear progress of a pass (0 to 1) to an eased progress
// that starts at exactly 0 and ends at exactly 1 (Back and Elastic overshoot on the way).
#include <cstdint>

namespace Platform {

enum class Ease : uint8_t {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

// How the passes of a looping tween follow each other: each pass from the start again, forward
// and back, or each pass continuing from where the previous one ended.
enum class LoopType : uint8_t { Restart, Yoyo, Incremental };

// The easing used when a tween is given none.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

namespace Easing {
// The eased progress for linear progress `t` in [0, 1].
float Evaluate(Ease ease, float t);
// Registers the enumerator names for authored fields ("OutQuad", "Yoyo", ...).
void RegisterNames();
}  // namespace Easing

}  // namespace Platform
