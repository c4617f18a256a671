#include "game/tween/PositionAnimation.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"
#include "engine/animation/Tween.h"

using namespace Platform;

void PositionAnimation::OnEnable() {
    startPosition = transform().LocalPosition();
    // The offset form aims from where the object stands at this enabling, every time it is enabled.
    const Vec3 target = addToCurrentPosition ? moveTo + startPosition : moveTo;
    Tweens::LocalMove(transform(), target, duration).SetEase(ease).SetLoops(loops, loopType).SetDelay(delay);
}

void PositionAnimation::OnDisable() {
    // The tween goes on running; only the position is put back.
    if (reset) transform().LocalPosition(startPosition);
}

SG_REGISTER_COMPONENT(PositionAnimation, [](auto& t) {
    t.Field("addToCurrentPosition", &PositionAnimation::addToCurrentPosition);
    t.Field("moveTo", &PositionAnimation::moveTo);
    t.Within("duration", &PositionAnimation::duration, kMinTweenSeconds, kMaxTweenSeconds, true);
    t.Field("delay", &PositionAnimation::delay);
    t.Within("loops", &PositionAnimation::loops, -1, kMaxTweenLoops);
    t.Field("ease", &PositionAnimation::ease);
    t.Field("loopType", &PositionAnimation::loopType);
    t.Field("reset", &PositionAnimation::reset);
});
