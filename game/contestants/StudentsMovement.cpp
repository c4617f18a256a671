/*
 * Walks an object between two points fixed in Start, with posIndex choosing the current target.
 * Each Update takes one step unless `stop` is set, and an arrival flips posIndex and starts a turn
 * toward the new target.
 */
#include "game/contestants/StudentsMovement.h"

#include <glm/geometric.hpp>

#include "engine/animation/Tween.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Debug.h"
#include "engine/scene/Registry.h"

using namespace Platform;

namespace {
// Seconds a student takes to turn toward its new target.
constexpr float kTurnSeconds = 0.3f;
// Closer than this to its target, a student counts as arrived and heads for the other end.
constexpr float kArrivedDistance = 0.2f;
}  // namespace

void StudentsMovement::Stop() { stop = true; }

void StudentsMovement::Start() {
    const Transform& t = transform();
    // At the origin facing +z with forwordDistance 10, the ends are (0, 0, 10) and (0, 0, 0).
    // Taken once, because later turns change Forward().
    pathLine = {t.Position() + t.Forward() * forwordDistance, t.Position()};
    FaceTarget();
}

void StudentsMovement::Update() {
    if (!stop) Move();
}

void StudentsMovement::Move() {
    // Covers a path that is not built yet as well as an index out of range.
    if (posIndex < 0 || posIndex >= static_cast<int>(pathLine.size())) return;
    Transform& t = transform();
    // With duration 2 and a frame of 0.02 s the step is 0.04 units.
    const Vec3 next = Math::MoveTowards(t.Position(), pathLine[posIndex], duration * Time::DeltaTime());
    t.Position(next);
    if (glm::distance(next, pathLine[posIndex]) < kArrivedDistance) {
        posIndex = posIndex == 0 ? 1 : 0;
        FaceTarget();
    }
}

void StudentsMovement::FaceTarget() {
    if (posIndex < 0 || posIndex >= static_cast<int>(pathLine.size())) return;
    Tweens::LookAt(transform(), pathLine[posIndex], kTurnSeconds);
}

// Draws from the current transform, so it does not need pathLine.
void StudentsMovement::OnDrawGizmos() {
    const Vec3 p = transform().Position();
    const Vec3 up(0.f, 2.f, 0.f);
    Debug::DrawLine(p + up, p + transform().Forward() * forwordDistance + up, Color(1.f, 0.f, 0.f, 1.f));
}

SG_REGISTER_COMPONENT(StudentsMovement, [](auto& t) {
    t.Field("forwordDistance", &StudentsMovement::forwordDistance);
    t.Field("duration", &StudentsMovement::duration);
    t.Field("stop", &StudentsMovement::stop);
    t.Op("Stop", &StudentsMovement::Stop);
});
