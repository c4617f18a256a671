#include "game/level/LevelEnd.h"

#include "engine/physics/Physics.h"
#include "engine/scene/Registry.h"

using namespace Platform;

void LevelEnd::OnTriggerEnter(Collider& other) {
    // Only the player's runner lights the effect; contestants crossing the line leave it off.
    if (other.gameObject().CompareTag("Player") && winEffect) winEffect->SetActive(true);
}

SG_REGISTER_COMPONENT(LevelEnd, [](auto& t) { t.Field("winEffect", &LevelEnd::winEffect); });
