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
class Canvas;
class Component;
class MeshRenderer;
class ParticleSystem;

// What the renderer draws, kept by the drawn components themselves: each joins its list when it
// becomes enabled and active and leaves when it stops being so (as cameras do), so a frame walks
// these instead of every object. In the order they joined; the renderer sorts them into
// hierarchy order when `version` or the hierarchy's stamp changed.
struct DrawLists {
    std::vector<MeshRenderer*> meshes;
    // Sprite renderers and world texts, drawn in one blended pass in hierarchy order.
    std::vector<Component*> quads;
    std::vector<ParticleSystem*> particles;
    // Every enabled canvas; the renderer draws the root ones (a canvas's root-ness follows its
    // parents, which may change without it being told).
    std::vector<Canvas*> canvases;
    uint32_t version = 0;

    template <class T>
    void Join(std::vector<T*>& list, T* item);
    template <class T>
    void Leave(std::vector<T*>& list, T* item);
};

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
    DrawLists draws;
    // Shader globals' values by property id (the ids are process-wide); grown as ids are set.
    std::vector<Vec4> vectors;
    std::vector<float> floats;

    // A state for a new engine: the start state's size and shader values, fresh stamps, no cameras
    // and nothing to draw.
    static RenderState ForNewEngine();
    // The current engine's state, or the start state when no engine is current.
    static RenderState& Current();
    static uint32_t NextStamp();
};

// Stamps from the process-wide counter, like the others: a renderer that kept one engine's lists
// never takes another engine's for them.
template <class T>
void DrawLists::Join(std::vector<T*>& list, T* item) {
    list.push_back(item);
    version = RenderState::NextStamp();
}
template <class T>
void DrawLists::Leave(std::vector<T*>& list, T* item) {
    std::erase(list, item);
    version = RenderState::NextStamp();
}

}  // namespace Platform
