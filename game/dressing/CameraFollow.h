#pragma once
// A follow camera that also keeps turning toward a look target: each frame, after all per-frame
// work, it closes in on the spot at `distance` from the followed object and starts a short look-at
// turn toward the look target. `Zoom()` narrows the main camera's field of view step by step.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Sequence.h"

class CameraFollow : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::ObjRef target;          // the followed object
    float smothnes{};                 // share of the remaining way covered per second
    Platform::ObjRef lookTarget;      // what the camera keeps turning toward
    Platform::Vec3 distance{0.f};     // camera position relative to the target, in world axes

    // ---- state ---------------------------------------------------------------------------
    Platform::Vec3 newPos{0.f};       // the goal position of the current frame

    // The camera turns toward `traget` from the next frame on.
    void LookAtTarget(Platform::Transform* traget);
    // Starts narrowing the main camera's field of view, one degree per step, down to 41 degrees.
    void Zoom();

    void LateUpdate() override;

private:
    Platform::Sequence ZoomIn();
};
