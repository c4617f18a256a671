/*
 * Writes tweened 3-vectors onto the owner's transform. OnSetValue applies one key as it stands,
 * and OnMoveValue applies the point Blend finds between two keys; the KeyframeTween base decides
 * when each is called. The registrations at the end expose the shared fields once, on the abstract
 * base, and the three concrete components take them from there.
 */
#include "game/tween/Vector3Tween.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"
#include "engine/animation/Tween.h"

using namespace Platform;

namespace Tween {

void PositionTween::OnSetValue(const Vec3& _val) { transform().LocalPosition(_val); }
void PositionTween::OnMoveValue(const Vec3& _curr, const Vec3& _target, float _nTime) {
    transform().LocalPosition(Blend(_curr, _target, _nTime));
}

void RotationTween::OnSetValue(const Vec3& _val) { transform().LocalRotation(Math::FromEuler(_val)); }
// The Euler vector is blended before it is turned into a rotation: halfway from (0, 0, 0) to (0,
// 90, 0) gives FromEuler(0, 45, 0).
void RotationTween::OnMoveValue(const Vec3& _curr, const Vec3& _target, float _nTime) {
    transform().LocalRotation(Math::FromEuler(Blend(_curr, _target, _nTime)));
}

void ScaleTween::OnSetValue(const Vec3& _val) { transform().LocalScale(_val); }
void ScaleTween::OnMoveValue(const Vec3& _curr, const Vec3& _target, float _nTime) {
    transform().LocalScale(Blend(_curr, _target, _nTime));
}

[[maybe_unused]] static const bool kVector3TweenRegistered = RegisterAbstractComponent<Vector3Tween>("Vector3Tween", [](auto& t) {
    t.Field("keys", &Vector3Tween::keys);
    t.Within("duration", &Vector3Tween::duration, kMinTweenSeconds, kMaxTweenSeconds, true);
    t.Field("delay", &Vector3Tween::delay);
    t.Field("wrap", &Vector3Tween::wrap);
});

}  // namespace Tween

SG_REGISTER_COMPONENT_AS(Tween::PositionTween, "PositionTween", [](auto& t) { t.template Base<Tween::Vector3Tween>(); });
SG_REGISTER_COMPONENT_AS(Tween::RotationTween, "RotationTween", [](auto& t) { t.template Base<Tween::Vector3Tween>(); });
SG_REGISTER_COMPONENT_AS(Tween::ScaleTween, "ScaleTween", [](auto& t) { t.template Base<Tween::Vector3Tween>(); });
