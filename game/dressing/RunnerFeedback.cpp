#include "game/dressing/RunnerFeedback.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Registry.h"
#include "game/player/PlayerControlle.h"
#include "game/player/PlayerMovment.h"
#include "game/player/SpeedController.h"

using namespace Platform;

bool RunnerFeedback::Controllable() const {
    const PlayerControlle* c = player.Get();
    return c && c->Active() && !c->OutOfPlay();
}

bool RunnerFeedback::OutOfPlay() const {
    const PlayerControlle* c = player.Get();
    return !c || c->OutOfPlay();
}

void RunnerFeedback::Play(AudioSource* s) {
    if (s) s->Play();
}

void RunnerFeedback::FixedUpdate() {
    // The contacts of this step are told after it, when the controller has already reacted to
    // them: what the runner was before they came decides which sound they make.
    m_Controllable = Controllable();
    m_OutOfPlay = OutOfPlay();
}

void RunnerFeedback::LateUpdate() {
    const PlayerMovment* m = movement.Get();
    const bool running = m && m->Enabled() && m->Active() && m->isMoving;
    // A game held still (time scale 0) moves nobody, whatever the finger does: the steps fall
    // silent, without a skid, and come back when time runs again.
    const bool heard = running && Time::TimeScale() > 0.f;
    if (AudioSource* s = footsteps.Get()) {
        if (heard && !s->IsPlaying()) s->Play();
        if (!heard && s->IsPlaying()) s->Stop();
    }
    // Let go while in play: a skid. A runner stopped by a fall, a catch or the finish has its own sound.
    if (m_WasRunning && !running && Controllable()) Play(skid.Get());
    m_WasRunning = running;
}

void RunnerFeedback::OnTriggerEnter(Collider& other) {
    if (m_OutOfPlay) return;
    const GameObject& o = other.gameObject();
    if (o.CompareTag("Student")) Play(tripSound.Get());
    if (o.CompareTag("Energy")) {
        Play(energySound.Get());
        if (SpeedController* meter = SpeedController::instance.Get()) meter->Fill();
    }
    if (o.CompareTag("obstacle")) Obstacle();
}

void RunnerFeedback::OnCollisionEnter(const Collision& collision) {
    if (collision.gameObject && collision.gameObject->CompareTag("obstacle")) Obstacle();
}

void RunnerFeedback::Obstacle() {
    // Once a fall: a runner already down (or out) makes no second thud on the next touch.
    if (!m_Controllable) return;
    m_Controllable = false;
    Play(knockDownSound.Get());
}

void RunnerFeedback::OnDisable() {
    if (AudioSource* s = footsteps.Get()) s->Stop();
    m_WasRunning = false;
}

SG_REGISTER_COMPONENT(RunnerFeedback, [](auto& t) {
    t.Field("player", &RunnerFeedback::player);
    t.Field("movement", &RunnerFeedback::movement);
    t.Field("footsteps", &RunnerFeedback::footsteps);
    t.Field("skid", &RunnerFeedback::skid);
    t.Field("energySound", &RunnerFeedback::energySound);
    t.Field("tripSound", &RunnerFeedback::tripSound);
    t.Field("knockDownSound", &RunnerFeedback::knockDownSound);
});
