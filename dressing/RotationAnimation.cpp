/*
 * Start hands the tween system a single local-rotation tween built from the authored fields; no
 * handle or starting rotation is kept here, so nothing in this class stops the turn or undoes it.
 */
#include "dressing/RotationAnimation.h"

#include "platform/GameObject.h"
#include "platform/Registry.h"
#include "platform/Tween.h"

using namespace Platform;

void RotationAnimation::Start() {
    Tweens::LocalRotate(transform(), rotateTo, duration).SetEase(ease).SetLoops(loops, loopType).SetDelay(delay);
}

SG_REGISTER_COMPONENT(RotationAnimation, [](auto& t) {
    t.Field("rotateTo", &RotationAnimation::rotateTo);
    t.Field("duration", &RotationAnimation::duration);
    t.Field("delay", &RotationAnimation::delay);
    t.Field("loops", &RotationAnimation::loops);
    t.Field("ease", &RotationAnimation::ease);
    t.Field("loopType", &RotationAnimation::loopType);
});
