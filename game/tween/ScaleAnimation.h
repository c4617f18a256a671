#pragma once
// Scales its object (local scale) with one looping tween started each time it is enabled; with
// `reset`, disabling puts the scale back to the one it had when enabled. The countdown clock pulses
// with one of these, enabled when its time is up.
#include "engine/core/Component.h"
#include "engine/animation/Easing.h"
#include "engine/core/Math.h"

class ScaleAnimation : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Vec3 scaleTo{1.f};
    float duration = 0.f;  // seconds for one pass
    float delay = 0.f;     // seconds before the tween starts
    int loops = -1;        // passes; -1: for ever
    Platform::Ease ease = Platform::kDefaultEase;
    Platform::LoopType loopType = Platform::LoopType::Restart;
    bool reset = false;    // disabling restores the local scale of the enabling

    // ---- state ---------------------------------------------------------------------------
    Platform::Vec3 startScale{1.f};

    void OnEnable() override;
    void OnDisable() override;
};
