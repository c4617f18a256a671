#pragma once
// The primitive shapes the renderer draws MeshRenderers with, generated once on the CPU as indexed
// triangle lists with outward unit normals, in the object's local space (y up, +z forward):
// box 1x1x1, sphere diameter 1, capsule and cylinder diameter 1 and height 2 along y (the usual
// proportions of those primitives), plane 10x10 in x-z facing +y, quad 1x1 in x-y facing -z,
// cone of base diameter 1 and height 1 from y = 0 to its tip at y = 1. Kept apart from the GL code
// so tests can check the shapes without a window.
#include <cstdint>
#include <vector>

#include "platform/Math.h"
#include "platform/Rendering.h"

namespace Platform {

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  // three per triangle
};

MeshData BuildPrimitiveMesh(PrimitiveMesh mesh);

}  // namespace Platform
