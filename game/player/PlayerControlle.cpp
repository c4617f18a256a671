#include "game/player/PlayerControlle.h"

#include "engine/animation/Animator.h"
#include "engine/animation/Tween.h"
#include "engine/core/GameObject.h"
#include "engine/core/Objects.h"
#include "engine/physics/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/scene/Registry.h"
#include "game/player/PlayerMovment.h"
#include "game/ragdoll/Regdolle.h"

using namespace Platform;

namespace {
constexpr float kKnockDownSeconds = 2.f;
constexpr float kStepBack = 15.f;
constexpr float kFinishFieldOfView = 75.f;
}  // namespace

bool PlayerControlle::IsMoving() const {
    const PlayerMovment* m = playerMovement.Get();
    return m && m->isMoving;
}

void PlayerControlle::IsMoving(bool value) {
    if (PlayerMovment* m = playerMovement.Get()) m->isMoving = value;
}

void PlayerControlle::StartPlay() {
    if (PlayerMovment* m = playerMovement.Get()) m->Active(true);
    m_Active = true;
}

void PlayerControlle::ActivePlayer(bool _active) {
    m_Active = _active;
    if (PlayerMovment* m = playerMovement.Get()) {
        m->Active(_active);
        m->isMoving = false;
        if (Animator* a = m->animator.Get()) a->SetBool("Run", false);
    }
}

void PlayerControlle::Lose() {
    m_OutOfPlay = true;
    StopAllSequences();
    IsMoving(false);
    m_Active = false;
    if (PlayerMovment* m = playerMovement.Get()) m->Active(false);
    if (Regdolle* r = regdolle.Get()) r->ActiveRegdolle(true);
}

void PlayerControlle::End() {
    Transform& t = transform();
    // Face back up the course for the dance.
    Tweens::LookAt(t, t.Position() - 5.f * t.Forward(), 0.5f);
    PlayerMovment* m = playerMovement.Get();
    if (m)
        if (Animator* a = m->animator.Get()) a->SetTrigger("Dance");
    IsMoving(false);
    if (m) m->Enabled(false);
    m_Active = false;
    m_OutOfPlay = true;
    finished.Invoke();
}

Sequence PlayerControlle::ObstacleHit() {
    lastPos = transform().Position();
    ActivePlayer(false);
    if (Regdolle* r = regdolle.Get()) r->ActiveRegdolle(true);
    co_await WaitSeconds{kKnockDownSeconds};
    Reset();
}

void PlayerControlle::Reset() {
    if (Regdolle* r = regdolle.Get()) r->ActiveRegdolle(false);
    ActivePlayer(true);
    // Back along the course axis, whatever the heading.
    transform().Position(lastPos - Vec3(0.f, 0.f, kStepBack));
}

void PlayerControlle::OnTriggerEnter(Collider& other) {
    // Past the end of its level a limp or dancing runner neither wins, trips, boosts nor falls again.
    if (m_OutOfPlay) return;
    GameObject& o = other.gameObject();
    if (o.CompareTag("LevelEnd")) {
        End();
        if (Camera* cam = Camera::Main())
            Tweens::Float(
                cam, [cam] { return cam->fieldOfView; }, [cam](float v) { cam->fieldOfView = v; },
                kFinishFieldOfView, 1.f);
    }
    if (o.CompareTag("Student"))
        if (PlayerMovment* m = playerMovement.Get()) m->FallDown();
    if (o.CompareTag("Energy")) {
        if (PlayerMovment* m = playerMovement.Get()) m->SpeedUp();
        // Used up: one item, one boost.
        Object::Destroy(&o);
    }
    if (o.CompareTag("obstacle")) StartSequence(ObstacleHit());
}

void PlayerControlle::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject) return;
    const GameObject& o = *collision.gameObject;
    if (o.CompareTag("bullet")) {
        // A bullet meant for a caught runner finds it out of play already. One that strays into a
        // runner still in the level (a shot at a contestant) loses the level as a catch does.
        if (!m_OutOfPlay) knockedOut.Invoke();
        Lose();
    }
    if (o.CompareTag("obstacle") && !m_OutOfPlay) StartSequence(ObstacleHit());
}

SG_REGISTER_COMPONENT(PlayerControlle, [](auto& t) {
    t.Field("playerMovement", &PlayerControlle::playerMovement);
    t.Field("regdolle", &PlayerControlle::regdolle);
    t.Op("Active", static_cast<void (PlayerControlle::*)(bool)>(&PlayerControlle::Active));
    t.Op("StartPlay", &PlayerControlle::StartPlay);
    t.Op("ActivePlayer", &PlayerControlle::ActivePlayer);
    t.Op("Lose", &PlayerControlle::Lose);
    t.Op("End", &PlayerControlle::End);
    t.Op("Reset", &PlayerControlle::Reset);
});
