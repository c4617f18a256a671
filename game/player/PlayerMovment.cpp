#include "game/player/PlayerMovment.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/animation/Tween.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Rendering.h"
#include "engine/scene/Registry.h"

using namespace Platform;

namespace {

float Wrap360(float v) { return v - 360.f * std::floor(v / 360.f); }

// Clamp that never asserts on an inverted range: the lower bound is tested first.
float ClampTo(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

constexpr float kTurnBackSeconds = 0.2f;

// The frame the steering numbers are tuned at. "Mouse X" is the pointer's movement over the frame,
// so it already grows with the frame's length: a drag turns the runner by its length whatever the
// frame rate, as it does at 60 frames a second. The per-frame turn limit is a rate at that frame
// length, scaled to the frame's.
constexpr float kTunedFrame = 1.f / 60.f;

}  // namespace

float ClampingAngle::ClampAngle(float angle, float min, float max) {
    angle = Wrap360(angle);
    min = Wrap360(min);
    max = Wrap360(max);

    // Angles past 180 are compared on the other half of the circle, so that a range straddling
    // 0 (say 330..30) still orders correctly.
    const float a1 = angle > 180.f ? angle - 180.f : angle;
    const float m1 = min > 180.f ? min - 180.f : min;
    const bool lowerOk = ((angle > 180.f) != (min > 180.f)) ? a1 < m1 : a1 > m1;
    if (!lowerOk) angle = min;

    const float a2 = angle > 180.f ? angle - 180.f : angle;
    const float x2 = max > 180.f ? max - 180.f : max;
    const bool upperOk = ((angle > 180.f) != (max > 180.f)) ? a2 > x2 : a2 < x2;
    if (!upperOk) angle = max;

    return angle;
}

void PlayerMovment::Start() { normalSpeed = movingSpeed; }

void PlayerMovment::Update() {
    if (!m_Active) return;

    const bool down = Input::GetMouseButtonDown(0);
    const bool up = Input::GetMouseButtonUp(0);
    if (down)
        Move(true);
    else if (up)
        Tweens::Rotate(transform(), Vec3(0.f), kTurnBackSeconds);

    if (Input::GetMouseButton(0)) {
        isMoving = true;
        MoveForwored();
        UpdateDirection();
    }

    if (up) {
        Move(false);
        isMoving = false;
    }
}

void PlayerMovment::Move(bool _move) {
    if (Animator* a = animator.Get()) a->SetBool("Run", _move);
}

void PlayerMovment::MoveForwored() {
    Transform& t = transform();
    // The step is given in the runner's own axes although it is built from the world forward, so
    // the heading is turned twice: a yaw of psi runs along 2 psi. The steering feel is tuned to it.
    t.Translate(t.Forward() * movingSpeed * Time::DeltaTime(), Space::Self);
    postion = t.Position();
    postion.x = ClampTo(postion.x, min, max);
    t.Position(postion);
}

void PlayerMovment::UpdateDirection() {
    Transform& t = transform();
    mousx = Input::GetAxis("Mouse X") * rotationSpeed * kTunedFrame;
    direction = mousx * t.Up();
    const float serve = serveAmount * (Time::DeltaTime() / kTunedFrame);
    direction.y = ClampTo(direction.y, -serve, serve);
    t.EulerAngles(t.EulerAngles() + direction);

    direction = t.EulerAngles();
    direction.y = ClampingAngle::ClampAngle(direction.y, minAngle, maxAngle);
    t.EulerAngles(direction);
}

void PlayerMovment::ActiveFastSpeed(bool _active, float _speed, float _animatorSpeed) {
    if (GameObject* o = speedTrail.Get()) o->SetActive(_active);
    if (GameObject* o = normalTrail.Get()) o->SetActive(!_active);
    if (ParticleSystem* p = speedEffect.Get()) p->gameObject().SetActive(_active);
    movingSpeed = _speed;
    if (Animator* a = animator.Get()) a->speed = _animatorSpeed;
}

void PlayerMovment::SpeedUp() { StartSequence(StartSpeedUp()); }

Sequence PlayerMovment::StartSpeedUp() {
    ActiveFastSpeed(true, fastSpeed, 2.f);
    co_await WaitSeconds{timeSpeedUp};
    ActiveFastSpeed(false, normalSpeed, 1.f);
}

void PlayerMovment::FallDown() {
    // A trip cancels a running boost outright: its closing step never runs.
    StopAllSequences();
    ActiveFastSpeed(false, normalSpeed, 1.3f);
    StartSequence(Fall());
}

Sequence PlayerMovment::Fall() {
    if (Animator* a = animator.Get()) a->SetTrigger("Trip");
    co_await WaitSeconds{slowTime};
    Move(false);
    Tweens::Rotate(transform(), Vec3(0.f), kTurnBackSeconds);
}

SG_REGISTER_COMPONENT(ClampingAngle, [](auto&) {});

SG_REGISTER_COMPONENT(PlayerMovment, [](auto& t) {
    t.Field("animator", &PlayerMovment::animator);
    t.Field("movingSpeed", &PlayerMovment::movingSpeed);
    t.Field("rotationSpeed", &PlayerMovment::rotationSpeed);
    t.Field("minAngle", &PlayerMovment::minAngle);
    t.Field("maxAngle", &PlayerMovment::maxAngle);
    t.Field("serveAmount", &PlayerMovment::serveAmount);
    t.Field("min", &PlayerMovment::min);
    t.Field("max", &PlayerMovment::max);
    t.Field("slowTime", &PlayerMovment::slowTime);
    t.Field("timeSpeedUp", &PlayerMovment::timeSpeedUp);
    t.Field("fastSpeed", &PlayerMovment::fastSpeed);
    t.Field("speedEffect", &PlayerMovment::speedEffect);
    t.Field("speedTrail", &PlayerMovment::speedTrail);
    t.Field("normalTrail", &PlayerMovment::normalTrail);
    t.Op("Active", static_cast<void (PlayerMovment::*)(bool)>(&PlayerMovment::Active));
    t.Op("SpeedUp", &PlayerMovment::SpeedUp);
    t.Op("FallDown", &PlayerMovment::FallDown);
    t.Op("Move", &PlayerMovment::Move);
    t.Op("MoveForwored", &PlayerMovment::MoveForwored);
    t.Op("UpdateDirection", &PlayerMovment::UpdateDirection);
});
