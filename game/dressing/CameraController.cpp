#include "game/dressing/CameraController.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/scene/Registry.h"

using namespace Platform;

Vec3 SmoothToward(const Vec3& current, const Vec3& goal, float rate, float dt) {
    const float t = std::clamp(rate * dt, 0.f, 1.f);
    // Exactly on the goal once the step covers the whole way (no rounding residue).
    if (t >= 1.f) return goal;
    return current + (goal - current) * t;
}

void CameraController::Start() {
    // Settle toward the goal before the first frame is drawn.
    Follow();
}

void CameraController::LateUpdate() {
    if (endGame) return;
    Follow();
}

void CameraController::Follow() {
    const Transform* t = target.GetTransform();
    if (!t) return;
    Transform& self = transform();
    self.Position(SmoothToward(self.Position(), t->Position() + offset, smoothSpeed, Time::DeltaTime()));
}

SG_REGISTER_COMPONENT(CameraController, [](auto& t) {
    t.Field("target", &CameraController::target);
    t.Field("smoothSpeed", &CameraController::smoothSpeed);
    t.Field("offset", &CameraController::offset);
    t.Field("endGame", &CameraController::endGame);
});
