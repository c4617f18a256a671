#pragma once
// The energy meter on the play screen: a bar that fills by one step per energy picked up and, once
// it reaches 0.9, tells the caller so and drains slowly back to empty. One per scene, reached
// through `instance`.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace Platform {
class Image;
}

class SpeedController : public Platform::Component {
public:
    static Platform::Ref<SpeedController> instance;

    // Each Fill() adds 1 / energyCount.
    float energyCount{};
    // The meter's fill image (0 empty, 1 full).
    Platform::Ref<Platform::Image> speedFill;
    // Current level of the meter.
    float speed = 0.f;

    // Adds one step; true when this step completed the meter (which then starts over from empty).
    bool Fill();

    void Awake() override;
};
