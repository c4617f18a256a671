#include "game/hazards/Cannon.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Objects.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

using namespace Platform;

namespace {
constexpr float kBallLifetime = 3.5f;
}  // namespace

void Cannon::Update() {
    counter += Time::DeltaTime();
    if (counter >= rateTime) {
        Shoot();
        // The time past the interval is dropped: the next shot is a full interval away.
        counter = 0.f;
    }
}

void Cannon::Shoot() {
    const Transform* muzzle = shootPos.GetTransform();
    if (!muzzle) {
        Log::Warning("Cannon '" + gameObject().Name() + "' has no muzzle to fire from");
        return;
    }
    GameObject* ball = Object::Instantiate(BallTemplate, muzzle->Position(), Quat(1.f, 0.f, 0.f, 0.f));
    if (!ball) return;  // the engine has already said why
    if (Rigidbody* body = ball->GetComponent<Rigidbody>())
        body->AddImpulse(shootDirection * force);
    else
        Log::Warning("Cannon '" + gameObject().Name() + "': the ball template has no rigid body to push");
    // A ball that hits nothing must not pile up along the course.
    Object::Destroy(ball, kBallLifetime);
}

SG_REGISTER_COMPONENT(Cannon, [](auto& t) {
    t.Field("BallTemplate", &Cannon::BallTemplate);
    t.Field("shootPos", &Cannon::shootPos);
    t.Field("shootDirection", &Cannon::shootDirection);
    t.Field("force", &Cannon::force);
    t.Field("rateTime", &Cannon::rateTime);
    t.Op("Shoot", &Cannon::Shoot);
});
