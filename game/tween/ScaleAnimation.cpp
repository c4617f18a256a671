/*
 * Starts a local scale tween on each enabling and, if asked, puts the earlier scale back on
 * disabling. The two are linked by startScale, which enabling records and disabling reads.
 */
#include "game/tween/ScaleAnimation.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"
#include "engine/animation/Tween.h"

using namespace Platform;

void ScaleAnimation::OnEnable() {
    // Read before the tween is created, so it holds the scale from before this tween changes
    // anything.
    startScale = transform().LocalScale();
    Tweens::Scale(transform(), scaleTo, duration).SetEase(ease).SetLoops(loops, loopType).SetDelay(delay);
}

void ScaleAnimation::OnDisable() {
    // The tween goes on running; only the scale is put back.
    if (reset) transform().LocalScale(startScale);
}

SG_REGISTER_COMPONENT(ScaleAnimation, [](auto& t) {
    t.Field("scaleTo", &ScaleAnimation::scaleTo);
    t.Within("duration", &ScaleAnimation::duration, kMinTweenSeconds, kMaxTweenSeconds, true);
    t.Field("delay", &ScaleAnimation::delay);
    t.Within("loops", &ScaleAnimation::loops, -1, kMaxTweenLoops);
    t.Field("ease", &ScaleAnimation::ease);
    t.Field("loopType", &ScaleAnimation::loopType);
    t.Field("reset", &ScaleAnimation::reset);
});
