#pragma once
// The keyframes a designer lists in scene data for the tween components: a value and its place on
// the normalized time line.
#include "engine/core/Math.h"
#include "engine/scene/Registry.h"

namespace Tween {

struct ColorKeyframe {
    Platform::Color value;
    float nTime = 0.f;
    static void Describe(Platform::RecordBuilder<ColorKeyframe>& r) {
        r.Field("value", &ColorKeyframe::value);
        r.Field("nTime", &ColorKeyframe::nTime);
    }
};

struct FloatKeyframe {
    float value = 0.f;
    float nTime = 0.f;
    static void Describe(Platform::RecordBuilder<FloatKeyframe>& r) {
        r.Field("value", &FloatKeyframe::value);
        r.Field("nTime", &FloatKeyframe::nTime);
    }
};

struct Vec3Keyframe {
    Platform::Vec3 value{0.f};
    float nTime = 0.f;
    static void Describe(Platform::RecordBuilder<Vec3Keyframe>& r) {
        r.Field("value", &Vec3Keyframe::value);
        r.Field("nTime", &Vec3Keyframe::nTime);
    }
};

}  // namespace Tween
