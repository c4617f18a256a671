/*
 * Sets the source's volume from the hazard share and the runner's distance, and ties its playing
 * to the level: Start fires one-shots, LateUpdate keeps loops going and refreshes the volume.
 */
#include "game/hazards/HazardSound.h"

#include "game/dressing/LightSignal.h"
#include "game/level/GameController.h"
#include "engine/scene/Registry.h"
#include "game/player/PlayerControlle.h"

using namespace Platform;

float HazardSound::Falloff(float distance) const {
    if (farDistance <= 0.f || distance <= nearDistance) return 1.f;
    if (distance >= farDistance) return 0.f;
    // Only distances strictly between near and far get here, so the divisor is above zero; near 5,
    // far 15 and distance 10 give 0.5.
    return (farDistance - distance) / (farDistance - nearDistance);
}

void HazardSound::Mix(AudioSource& s) const {
    float share = LightSignal::HazardShare();
    const GameController* game = GameController::instance.Get();
    // Without a controller or runner the distance is left out and the hazard share alone scales
    // the volume.
    if (const PlayerControlle* runner = game ? game->player.Get() : nullptr)
        share *= Falloff(glm::distance(runner->transform().Position(), transform().Position()));
    s.Volume(volume * share);
}

void HazardSound::Start() {
    AudioSource* s = source.Get();
    // A one-shot that starts outside play is not made up for later, since LateUpdate starts only
    // loops.
    if (!s || s->loop || !GameController::LevelInPlay()) return;
    Mix(*s);
    s->Play();
}

void HazardSound::LateUpdate() {
    AudioSource* s = source.Get();
    if (!s) return;
    if (!GameController::LevelInPlay()) {
        if (s->IsPlaying()) s->Stop();
        return;
    }
    Mix(*s);
    if (s->loop && !s->IsPlaying()) s->Play();
}

SG_REGISTER_COMPONENT(HazardSound, [](auto& t) {
    t.Field("source", &HazardSound::source);
    t.Field("volume", &HazardSound::volume);
    t.Field("nearDistance", &HazardSound::nearDistance);
    t.Field("farDistance", &HazardSound::farDistance);
});
