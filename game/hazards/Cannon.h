#pragma once
// A cannon beside the course: every `rateTime` seconds of game time it fires a copy of its ball
// template from the muzzle with a push along `shootDirection`. What a ball does to a runner is the
// runner's own reaction to the ball's tag; each ball is gone 3.5 seconds after it was fired.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/scene/Registry.h"

class Cannon : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Template BallTemplate;    // the ball: an object with a rigid body
    Platform::ObjRef shootPos;          // the muzzle; balls start at its world position
    Platform::Vec3 shootDirection{0.f}; // world direction of the shot; its length scales the push
    float force{};                      // size of the push given to each ball
    float rateTime{};                   // seconds between shots

    // ---- state ---------------------------------------------------------------------------
    float counter = 0.f;  // seconds since the last shot

    // Fires one ball now.
    void Shoot();

    void Update() override;
};
