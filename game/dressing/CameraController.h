#pragma once
// Keeps a scene's camera at a fixed offset from the followed object, closing in on that spot a
// little every frame after all per-frame work, so the camera trails the object's motion of the same
// frame. It never turns the camera; `endGame` holds it where it is.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

class CameraController : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::ObjRef target;        // the followed object
    float smoothSpeed = 10.f;       // share of the remaining way covered per second
    Platform::Vec3 offset{0.f};     // camera position relative to the target, in world axes
    bool endGame = false;           // while true the camera stays put

    void Start() override;
    void LateUpdate() override;

private:
    void Follow();
};

// One smoothing step from `current` toward `goal`: the share clamp(rate x dt, 0, 1) of the remaining
// way, landing on the goal once rate x dt reaches 1. Shared by both follow cameras.
Platform::Vec3 SmoothToward(const Platform::Vec3& current, const Platform::Vec3& goal, float rate, float dt);
