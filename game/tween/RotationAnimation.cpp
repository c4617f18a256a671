/*
 * Starts a single local rotation tween from the authored settings in Start, not on enabling, and
 * registers those settings as scene fields.
 */
#include "game/tween/RotationAnimation.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"
#include "engine/animation/Tween.h"

using namespace Platform;

void RotationAnimation::Start() {
    Tweens::LocalRotate(transform(), rotateTo, duration).SetEase(ease).SetLoops(loops, loopType).SetDelay(delay);
}

SG_REGISTER_COMPONENT(RotationAnimation, [](auto& t) {
    t.Field("rotateTo", &RotationAnimation::rotateTo);
    t.Within("duration", &RotationAnimation::duration, kMinTweenSeconds, kMaxTweenSeconds, true);
    t.Field("delay", &RotationAnimation::delay);
    // The lower bound is -1 because that value means looping for ever.
    t.Within("loops", &RotationAnimation::loops, -1, kMaxTweenLoops);
    t.Field("ease", &RotationAnimation::ease);
    t.Field("loopType", &RotationAnimation::loopType);
});
