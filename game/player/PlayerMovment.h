#pragma once
// The runner's motion under the player's finger: while the primary pointer is held the runner runs
// forward and a sideways drag steers it, inside a yaw range and a lateral corridor; releasing stops
// it and turns it back down the course. It also carries the two timed overlays the player controller
// starts: the speed boost (an energy item) and the trip (a walking student).
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Sequence.h"

namespace Platform {
class Animator;
class ParticleSystem;
}  // namespace Platform

// The wrap-around angle clamp used for steering: degrees in, degrees in [0, 360) out.
class ClampingAngle : public Platform::Component {
public:
    static float ClampAngle(float angle, float min, float max);
};

class PlayerMovment : public Platform::Component {
public:
    // The runner's animation: bool "Run", trigger "Trip" (and "Dance", fired by the controller).
    Platform::Ref<Platform::Animator> animator;
    // Current forward speed; the authored value is the normal speed.
    float movingSpeed{};
    // Degrees of yaw per unit of the "Mouse X" axis, per 1/60 s (the axis is movement over a frame,
    // so a drag turns the runner the same at any frame rate).
    float rotationSpeed{};
    float minAngle{};
    float maxAngle{};
    // Largest yaw change one frame of 1/60 s of steering may apply; frames of other lengths scale it.
    float serveAmount{};
    // The corridor: smallest and largest world x.
    float min{};
    float max{};
    // Seconds from the start of a trip to the end of its run animation.
    float slowTime{};
    // Length of a boost, and the speed during it.
    float timeSpeedUp{};
    float fastSpeed{};
    Platform::Ref<Platform::ParticleSystem> speedEffect;
    Platform::ObjRef speedTrail;
    Platform::ObjRef normalTrail;
    // The authored speed, kept before the first frame: what a boost's end and a trip restore.
    float normalSpeed{};
    // Steering delta of the last steered frame, in degrees.
    float mousx{};
    // Working values of the steering and corridor steps.
    Platform::Vec3 direction{0.f};
    Platform::Vec3 postion{0.f};
    // True from the frame the runner is driven forward until the pointer goes up (or the
    // controller clears it).
    bool isMoving = false;

    // Master switch: while false the per-frame work does nothing.
    bool Active() const { return m_Active; }
    void Active(bool value) { m_Active = value; }

    // Starts a boost (an energy item).
    void SpeedUp();
    // Starts a trip (a walking student); ends any running boost without its closing step.
    void FallDown();
    // The run animation on or off.
    void Move(bool _move);
    // One frame of forward motion, kept inside the corridor.
    void MoveForwored();
    // One frame of steering, kept inside the yaw limits.
    void UpdateDirection();
    // Boost visuals on or off, with the forward speed and the animation's playback speed.
    void ActiveFastSpeed(bool _active, float _speed, float _animatorSpeed);
    Platform::Sequence StartSpeedUp();
    Platform::Sequence Fall();

    void Start() override;
    void Update() override;

private:
    bool m_Active = false;
};
