#pragma once
// Moves its object (local position) with one looping tween started each time it is enabled; with
// `reset`, disabling puts the object back where it was when enabled.
#include "engine/core/Component.h"
#include "engine/animation/Easing.h"
#include "engine/core/Math.h"

class PositionAnimation : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    bool addToCurrentPosition = false;  // moveTo is an offset from the local position when enabled
    Platform::Vec3 moveTo{0.f};
    float duration = 0.f;  // seconds for one pass
    float delay = 0.f;     // seconds before the tween starts
    int loops = -1;        // passes; -1: for ever
    Platform::Ease ease = Platform::kDefaultEase;
    Platform::LoopType loopType = Platform::LoopType::Restart;
    bool reset = false;    // disabling restores the local position of the enabling

    // ---- state ---------------------------------------------------------------------------
    Platform::Vec3 startPosition{0.f};

    void OnEnable() override;
    void OnDisable() override;
};
