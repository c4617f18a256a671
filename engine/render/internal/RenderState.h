#pragma once
// What the renderer and the UI read of one engine: the screen's size, the enabled cameras, the
// shader globals' values and the canvas list's version. Each engine owns one; the static APIs
// (`Screen`, `Camera::Main`/`AllCameras`, `Shader`'s values, `Canvas::ListVersion`) reach the current
// engine's, so two engines, one after another or one inside the other, never see each other's.
//
// With no engine current they reach the process's start state instead: a size or a shader value
// set then (the window opened before the engine, a test's setup) is what the next engine starts
// with, and `Shader::ClearGlobals()` then forgets those values. An engine starts from a copy of the
// start state and never writes back to it. The start state has no cameras (cameras live on
// objects, and objects belong to an engine).
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Platform {

class Camera;

struct RenderState {
    int screenWidth = 540;
    int screenHeight = 960;
    float pixelsPerPoint = 1.f;
    // Change stamps, compared for equality only; drawn from one process-wide counter, so a stamp
    // kept from one engine never matches another engine's.
    uint32_t screenVersion = NextStamp();
    uint32_t canvasListVersion = NextStamp();
    // Every enabled camera, in the order they were enabled.
    std::vector<Camera*> cameras;
    // Shader globals' values by property id (the ids are process-wide); grown as ids are set.
    std::vector<Vec4> vectors;
    std::vector<float> floats;

    // A state for a new engine: the start state's size and shader values, fresh stamps, no cameras.
    static RenderState ForNewEngine();
    // The current engine's state, or the start state when no engine is current.
    static RenderState& Current();
    static uint32_t NextStamp();
};

}  // namespace Platform
