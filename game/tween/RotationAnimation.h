#pragma once
// Turns its object (local rotation) toward authored Euler angles, the shortest way, with one tween
// started before its first frame.
#include "engine/core/Component.h"
#include "engine/animation/Easing.h"
#include "engine/core/Math.h"

class RotationAnimation : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Vec3 rotateTo{0.f};  // target local rotation, Euler angles in degrees
    float duration = 0.f;          // seconds for one pass
    float delay = 0.f;             // seconds before the tween starts
    int loops = 0;                 // passes; 0 and 1: a single pass; -1: for ever
    Platform::Ease ease = Platform::kDefaultEase;
    Platform::LoopType loopType = Platform::LoopType::Restart;

    void Start() override;
};
