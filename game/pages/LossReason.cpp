/*
 * Picks one of two fixed pairs of texts each time the component is enabled, from the clock's state
 * and the runner's hit flag.
 */
#include "game/pages/LossReason.h"

#include "engine/core/Objects.h"
#include "engine/scene/Registry.h"
#include "game/dressing/OutcomeEffects.h"
#include "game/level/GameController.h"
#include "game/level/LevelManager.h"
#include "game/timers/Timer.h"

using namespace Platform;

void LossReason::OnEnable() {
    // A runner that was shot lost to a move on red, even when the clock ran out after the shot.
    const OutcomeEffects* runner = Object::FindObjectOfType<OutcomeEffects>();
    const LevelManager* light = Object::FindObjectOfType<LevelManager>();
    const GameController* game = GameController::instance.Get();
    // Either sign of an expired clock is enough, so a level that lacks the timer or the light can
    // still report it; the light's text must match exactly.
    const bool clockOut = (game && game->timer && game->timer->countdownOver) ||
                          (light && light->text && light->text->text == "TIME UP");
    // With no runner found, an expired clock alone decides.
    const bool timeUp = clockOut && !(runner && runner->Hit());
    if (title) title->text = timeUp ? "TIME UP" : "YOU ARE OUT";
    if (reason) reason->text = timeUp ? "THE CLOCK RAN OUT" : "YOU MOVED ON RED";
}

SG_REGISTER_COMPONENT(LossReason, [](auto& t) {
    t.Field("title", &LossReason::title);
    t.Field("reason", &LossReason::reason);
});
