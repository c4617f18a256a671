/*
 * Runs a contestant along the course: while active it moves forward each frame at a speed drawn
 * once at the start. Contacts end or interrupt the run. The level end makes it dance, a bullet
 * kills it, and an obstacle knocks it down for a moment before it is stood up further back. Death
 * and completion both take it off its manager's list, while a knock-down leaves it there.
 */
#include "game/contestants/Characters.h"

#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Objects.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Graphics.h"
#include "game/contestants/CharactersManager.h"
#include "game/ragdoll/Regdolle.h"

using namespace Platform;

namespace {
// How long an obstacle keeps a contestant down, and how far back along the course it stands up.
constexpr float kKnockDownSeconds = 1.f;
constexpr float kStepBack = 15.f;
}  // namespace

void Characters::SetPlayerNumber(int _number, CharactersManager* _parent) {
    if (playerNumber) playerNumber->text = std::to_string(_number);
    parent = _parent;
}

void Characters::Start() { speed = Random::Range(minMoveSpeed, maxMoveSpeed); }

void Characters::Update() {
    if (Active()) Move();
}

void Characters::Move() {
    Transform& t = transform();
    // Scaled by the frame time, so the pace does not depend on the frame rate: speed 4 over a 0.02
    // s frame moves it 0.08 units.
    t.Position(t.Position() + t.Forward() * (speed * Time::DeltaTime()));
    if (animator) animator->SetTrigger("Run");
}

void Characters::SetAnimatorSpeed(float _speed) {
    if (animator) animator->speed = _speed;
}

void Characters::Dead() {
    // A second bullet must not remove the contestant from the manager again. The flag also tells a
    // running ObstacleHit not to stand it up.
    if (dead) return;
    Active(false);
    if (regdolle) regdolle->ActiveRegdolle(true);
    if (parent) parent->RemoveCharcter(this);
    dead = true;
}

void Characters::Stop() {
    transform().EulerAngles(Vec3(0.f));
    if (animator) animator->SetTrigger("Idle");
}

void Characters::Complte() {
    Active(false);
    if (animator) animator->SetTrigger("Dance");
    if (parent) parent->RemoveCharcter(this);
}

void Characters::OnTriggerEnter(Collider& other) {
    const GameObject& o = other.gameObject();
    if (o.CompareTag("LevelEnd")) Complte();
    if (o.CompareTag("obstacle")) StartSequence(ObstacleHit());
}

void Characters::OnCollisionEnter(const Collision& collision) {
    GameObject* o = collision.gameObject;
    if (!o) return;
    if (o->CompareTag("bullet")) {
        Dead();
        // The bullet stops here, whether or not this contestant was still alive.
        Object::Destroy(o);
    }
    if (o->CompareTag("obstacle")) StartSequence(ObstacleHit());
}

Sequence Characters::ObstacleHit() {
    Active(false);
    // Noted before the ragdoll takes over, so that Reset works from the place of the hit and not
    // from where the body ended up.
    lastPos = transform().Position();
    if (regdolle) regdolle->ActiveRegdolle(true);
    co_await WaitSeconds{kKnockDownSeconds};
    // A bullet may have killed it during the wait; a dead contestant stays down.
    if (!dead) Reset();
}

// The ragdoll is switched off before the object is placed. The step back is along world z,
// whatever way the contestant faced: hit at z 40, it stands up at z 25.
void Characters::Reset() {
    if (regdolle) regdolle->ActiveRegdolle(false);
    transform().Position(lastPos - Vec3(0.f, 0.f, kStepBack));
    transform().EulerAngles(Vec3(0.f));
    SetAnimatorSpeed(1.f);
}

SG_REGISTER_COMPONENT(Characters, [](auto& t) {
    t.Field("animator", &Characters::animator);
    t.Field("regdolle", &Characters::regdolle);
    t.Field("playerNumber", &Characters::playerNumber);
    t.Field("minMoveSpeed", &Characters::minMoveSpeed);
    t.Field("maxMoveSpeed", &Characters::maxMoveSpeed);
    // Active is overloaded as getter and setter; the cast picks the setter.
    t.Op("Active", static_cast<void (Characters::*)(bool)>(&Characters::Active));
    t.Op("Move", &Characters::Move);
    t.Op("SetAnimatorSpeed", &Characters::SetAnimatorSpeed);
    t.Op("Dead", &Characters::Dead);
    t.Op("Stop", &Characters::Stop);
    t.Op("Complte", &Characters::Complte);
});
