#include "game/level/Killer.h"

#include "engine/animation/Tween.h"
#include "engine/core/GameObject.h"
#include "engine/core/Objects.h"
#include "engine/core/Random.h"
#include "engine/scene/Registry.h"
#include "game/contestants/Characters.h"

using namespace Platform;

namespace {
// How long a gun takes to turn toward its target, and where on the target it aims.
constexpr float kAimSeconds = 0.2f;
const Vec3 kAimOffset{0.f, 0.5f, 0.f};
// A bullet outlives its flight by this much, so that it may still touch what it was fired at.
constexpr float kBulletLinger = 0.1f;
}  // namespace

void Killer::Kill(Characters* _dead) {
    if (!_dead) return;
    // Limp first, so the contestant falls before the bullet arrives.
    _dead->Dead();
    Shoot(&_dead->transform());
}

void Killer::Kill(Transform* _dead) { Shoot(_dead); }

void Killer::Shoot(Transform* _dead) {
    if (!_dead || guns.empty() || !bullet) return;
    Transform* gun = guns[Random::Range(0, static_cast<int>(guns.size()))].GetTransform();
    if (!gun) return;
    const Vec3 target = _dead->Position();
    Tweens::LookAt(*gun, target + kAimOffset, kAimSeconds);

    // The bullet leaves at once, without waiting for the gun to finish turning, and flies to where
    // the target stands now.
    GameObject* copy = Object::Instantiate(bullet, gun->Position(), Quat(1.f, 0.f, 0.f, 0.f));
    if (!copy) return;
    Tweens::Move(copy->transform(), target, bulletSpeed);
    Object::Destroy(copy, bulletSpeed + kBulletLinger);
}

SG_REGISTER_COMPONENT(Killer, [](auto& t) {
    t.Field("guns", &Killer::guns);
    t.Field("bullet", &Killer::bullet);
    t.Field("bulletSpeed", &Killer::bulletSpeed);
});
