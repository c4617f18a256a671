/*
 * Measures the smallest button in points every frame and switches the hint only when the answer
 * differs from its present state.
 */
#include "game/pages/TurnHint.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"

using namespace Platform;

bool TurnHint::Wanted() const {
    const Canvas* c = canvas.Get();
    if (!c) return false;
    // With 150 units and a 44-point minimum, a scale of 0.5 at 2 pixels per point gives 37.5, so
    // the hint is wanted; a scale of 1 gives 75.
    return c->ScaleFactor() * smallestTarget / Screen::PixelsPerPoint() < minTapPoints;
}

void TurnHint::Apply() {
    GameObject* o = hint.Get();
    const bool want = Wanted();
    if (o && o->ActiveSelf() != want) o->SetActive(want);
}

SG_REGISTER_COMPONENT(TurnHint, [](auto& t) {
    t.Field("hint", &TurnHint::hint);
    t.Field("canvas", &TurnHint::canvas);
    t.Field("smallestTarget", &TurnHint::smallestTarget);
    t.Field("minTapPoints", &TurnHint::minTapPoints);
});
