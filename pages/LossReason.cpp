#include "pages/LossReason.h"

#include "dressing/OutcomeEffects.h"
#include "level/GameController.h"
#include "level/LevelManager.h"
#include "platform/Engine.h"
#include "platform/Registry.h"
#include "timers/Timer.h"

using namespace Platform;

void LossReason::OnEnable() {
    // A runner that was shot lost to a move on red, even when the clock ran out after the shot.
    const OutcomeEffects* runner = Object::FindObjectOfType<OutcomeEffects>();
    const LevelManager* light = Object::FindObjectOfType<LevelManager>();
    const GameController* game = GameController::instance.Get();
    const bool clockOut = (game && game->timer && game->timer->countdownOver) ||
                          (light && light->text && light->text->text == "TIME UP");
    const bool timeUp = clockOut && !(runner && runner->Hit());
    if (title) title->text = timeUp ? "TIME UP" : "YOU ARE OUT";
    if (reason) reason->text = timeUp ? "THE CLOCK RAN OUT" : "YOU MOVED ON RED";
}

SG_REGISTER_COMPONENT(LossReason, [](auto& t) {
    t.Field("title", &LossReason::title);
    t.Field("reason", &LossReason::reason);
});
