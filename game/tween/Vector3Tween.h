#pragma once
// 3-vector tweens: play authored 3-vector keys endlessly on their own object's local position,
// local rotation (as Euler angles) or local scale.
#include "engine/core/Math.h"
#include "game/tween/KeyframeTween.h"

namespace Tween {

// The 3-vector base: starts whenever it is enabled.
class Vector3Tween : public KeyframeTween<Platform::Vec3, Vec3Keyframe> {
protected:
    // Per axis, with the time clamped to [0, 1].
    static Platform::Vec3 Blend(const Platform::Vec3& a, const Platform::Vec3& b, float t) {
        return a + (b - a) * ClampTime(t);
    }
};

class PositionTween : public Vector3Tween {
public:
    void OnSetValue(const Platform::Vec3& _val) override;
    void OnMoveValue(const Platform::Vec3& _curr, const Platform::Vec3& _target, float _nTime) override;
};

// Blends the Euler angles one by one, not the rotations: 350 to 10 degrees turns 340 degrees back.
class RotationTween : public Vector3Tween {
public:
    void OnSetValue(const Platform::Vec3& _val) override;
    void OnMoveValue(const Platform::Vec3& _curr, const Platform::Vec3& _target, float _nTime) override;
};

class ScaleTween : public Vector3Tween {
public:
    void OnSetValue(const Platform::Vec3& _val) override;
    void OnMoveValue(const Platform::Vec3& _curr, const Platform::Vec3& _target, float _nTime) override;
};

}  // namespace Tween
