/*
 * Runs a two-phase timer: Update adds up game time and, once the current phase's length is
 * reached, has Fire switch flame and collider together and set the next length.
 */
#include "game/hazards/FireGun.h"

#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/scene/Registry.h"

using namespace Platform;

void FireGun::Start() {
    // The gun opens in its burning phase; the flame and collider stay as the scene data has them.
    fireState = FireState::Fire;
    timeHolder = fireTime;
}

void FireGun::Update() {
    counter += Time::DeltaTime();
    if (counter >= timeHolder) {
        // Time past the phase's end is dropped: with a length of 2 and the counter at 2.03, the
        // next phase still counts from 0.
        counter = 0.f;
        Fire(fireState == FireState::Hold);
    }
}

// A missing collider or effect is skipped and the phases go on without it.
void FireGun::Fire(bool _fire) {
    if (Collider* c = collider.Get()) c->Enabled(_fire);
    timeHolder = _fire ? fireTime : holdTime;
    fireState = _fire ? FireState::Fire : FireState::Hold;
    if (ParticleSystem* e = effect.Get()) e->gameObject().SetActive(_fire);
}

SG_REGISTER_COMPONENT(FireGun, [](auto& t) {
    Registry::Enum<FireState>({{"Fire", FireState::Fire}, {"Hold", FireState::Hold}});
    t.Field("effect", &FireGun::effect);
    t.Field("collider", &FireGun::collider);
    t.Field("fireTime", &FireGun::fireTime);
    t.Field("holdTime", &FireGun::holdTime);
    t.Op("Fire", &FireGun::Fire);
});
