#pragma once
// The primitive shapes the renderer draws MeshRenderers with, generated once on the CPU as indexed
// triangle lists with outward unit normals, in the object's local space (y up, +z forward):
// box 1x1x1, sphere diameter 1, capsule and cylinder diameter 1 and height 2 along y (the usual
// proportions of those primitives), plane 10x10 in x-z facing +y, quad 1x1 in x-y facing -z,
// cone of base diameter 1 and height 1 from y = 0 to its tip at y = 1. Every triangle is wound
// counter-clockwise seen from the side its normals face. Kept apart from the GL code so tests can
// check the shapes without a window.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Rendering.h"

namespace Platform {

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  // three per triangle
};

// A primitive at its full detail (a box with the most cells on every face).
MeshData BuildPrimitiveMesh(PrimitiveMesh mesh);
// Whether a primitive encloses a volume, so that only its faces turned toward the camera can show
// (the plane and the quad are one-sided sheets, seen from both sides).
bool IsClosed(PrimitiveMesh mesh);

// How many cells a box's faces are split into along the box's local x, y and z edges: 1, 2, 4 or
// kMaxBoxCells. A flat face needs one cell; only the world-bending vertex shader curves straight
// edges, so only an edge that runs far along the world's z axis in the bent part of the world
// needs to be cut into pieces.
inline constexpr int kMaxBoxCells = 8;
struct BoxCells {
    int x = 1, y = 1, z = 1;
    bool operator==(const BoxCells&) const = default;
};
MeshData BuildBoxMesh(BoxCells cells);

// The cells a box placed by `model` (its local-to-world matrix) needs so that no edge strays from
// the bent curve by more than kBendTolerance world units: `curvature` is the bend's strength (the
// larger of its x and y parts; points sink by it times the square of their distance), `bent`
// whether any of the box lies past the point where the bend starts. Unbent boxes and boxes that
// are short along z get one cell per face.
inline constexpr float kBendTolerance = 0.01f;
BoxCells BoxCellsFor(const glm::mat4& model, float curvature, bool bent);

}  // namespace Platform
