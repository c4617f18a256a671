#pragma once
// Debug shapes: a development aid, never drawn in the running game. While debug shapes are on
// (`stopgo --debug-draw`), components draw lines from their OnDrawGizmos hook each frame (and any
// code may add lines with Debug::DrawLine); the window draws them over the world. While off,
// nothing is called and nothing is stored.
#include <vector>

#include "engine/core/Math.h"

namespace Platform {

struct DebugLine {
    Vec3 from;
    Vec3 to;
    Color color;
};

struct Debug {
    // A line in world axes, shown for this frame.
    static void DrawLine(const Vec3& from, const Vec3& to, const Color& color = Color(1, 1, 1, 1));
    static bool DrawShapes();
    static void DrawShapes(bool on);
    // The lines of this frame, for the renderer.
    static const std::vector<DebugLine>& Lines();
};

}  // namespace Platform
