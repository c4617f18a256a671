#include "engine/sdl/Meshes.h"

#include <cmath>
#include <utility>

namespace Platform {
namespace {

constexpr float kPi = 3.14159265358979f;

// A flat rectangle from `origin` spanning u and v, split into a grid of `cellsU` x `cellsV` so
// that the world-bending vertex shader can curve long ground pieces smoothly.
void AddQuad(MeshData& m, Vec3 origin, Vec3 u, Vec3 v, Vec3 normal, int cellsU = 1, int cellsV = 1) {
    const auto base = static_cast<uint32_t>(m.vertices.size());
    for (int j = 0; j <= cellsV; ++j)
        for (int i = 0; i <= cellsU; ++i) {
            const float a = static_cast<float>(i) / static_cast<float>(cellsU);
            const float b = static_cast<float>(j) / static_cast<float>(cellsV);
            m.vertices.push_back({origin + u * a + v * b, normal});
        }
    const auto stride = static_cast<uint32_t>(cellsU + 1);
    for (uint32_t j = 0; j < static_cast<uint32_t>(cellsV); ++j)
        for (uint32_t i = 0; i < static_cast<uint32_t>(cellsU); ++i) {
            const uint32_t a = base + j * stride + i;
            m.indices.insert(m.indices.end(), {a, a + 1, a + stride + 1, a, a + stride + 1, a + stride});
        }
}

// Joins a grid of rings (rings x (slices + 1) vertices, the seam duplicated) into triangles.
void StitchRings(MeshData& m, uint32_t first, int rings, int slices) {
    const uint32_t stride = static_cast<uint32_t>(slices + 1);
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < slices; ++s) {
            const uint32_t a = first + static_cast<uint32_t>(r) * stride + static_cast<uint32_t>(s);
            const uint32_t b = a + stride;
            m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
}

// A sphere-like surface of revolution around y: rings from the bottom pole to the top pole, each
// ring's height and radius given by the latitude; `stretch` pushes the upper hemisphere up and the
// lower one down (a capsule).
void AddRoundBody(MeshData& m, float radius, float stretch, int stacks, int slices) {
    const auto first = static_cast<uint32_t>(m.vertices.size());
    for (int i = 0; i <= stacks; ++i) {
        const float lat = -kPi * 0.5f + kPi * static_cast<float>(i) / static_cast<float>(stacks);
        const float y = std::sin(lat), r = std::cos(lat);
        // A capsule repeats the equator ring so that its straight middle has flat normals.
        const int copies = (stretch > 0.f && i == stacks / 2) ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            const float offset = stretch * (copies == 2 ? (c == 0 ? -1.f : 1.f) : (y < 0.f ? -1.f : 1.f));
            for (int s = 0; s <= slices; ++s) {
                const float lon = 2.f * kPi * static_cast<float>(s) / static_cast<float>(slices);
                const Vec3 n(r * std::sin(lon), y, r * std::cos(lon));
                m.vertices.push_back({n * radius + Vec3(0.f, offset, 0.f), n});
            }
        }
    }
    const int rings = static_cast<int>((m.vertices.size() - first) / static_cast<size_t>(slices + 1));
    StitchRings(m, first, rings, slices);
}

// A flat disc at height y facing up (+1) or down (-1).
void AddDisc(MeshData& m, float y, float radius, float facing, int slices) {
    const auto centre = static_cast<uint32_t>(m.vertices.size());
    const Vec3 n(0.f, facing, 0.f);
    m.vertices.push_back({Vec3(0.f, y, 0.f), n});
    for (int s = 0; s <= slices; ++s) {
        const float lon = 2.f * kPi * static_cast<float>(s) / static_cast<float>(slices);
        m.vertices.push_back({Vec3(radius * std::sin(lon), y, radius * std::cos(lon)), n});
    }
    for (int s = 0; s < slices; ++s)
        m.indices.insert(m.indices.end(), {centre, centre + 1 + static_cast<uint32_t>(s), centre + 2 + static_cast<uint32_t>(s)});
}

// The side of a (possibly tapered) tube around y, from (y0, r0) to (y1, r1).
void AddSide(MeshData& m, float y0, float r0, float y1, float r1, int slices) {
    const auto first = static_cast<uint32_t>(m.vertices.size());
    // The outward normal of the slanted side: perpendicular to the side's profile line.
    const Vec2 profile = glm::normalize(Vec2(y1 - y0, r0 - r1));
    for (int ring = 0; ring < 2; ++ring) {
        const float y = ring == 0 ? y0 : y1, r = ring == 0 ? r0 : r1;
        for (int s = 0; s <= slices; ++s) {
            const float lon = 2.f * kPi * static_cast<float>(s) / static_cast<float>(slices);
            const Vec3 n(profile.x * std::sin(lon), profile.y, profile.x * std::cos(lon));
            m.vertices.push_back({Vec3(r * std::sin(lon), y, r * std::cos(lon)), glm::normalize(n)});
        }
    }
    StitchRings(m, first, 2, slices);
}

// Winds every triangle counter-clockwise seen from the side its vertices' normals point to, so
// that the renderer can leave out the faces turned away from the camera. Triangles collapsed to a
// line (at a pole or a tip) have no side and stay as they are.
void WindOutward(MeshData& m) {
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const MeshVertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]],
                         &c = m.vertices[m.indices[t + 2]];
        const Vec3 facing = glm::cross(b.position - a.position, c.position - a.position);
        if (glm::dot(facing, a.normal + b.normal + c.normal) < 0.f) std::swap(m.indices[t + 1], m.indices[t + 2]);
    }
}

}  // namespace

bool IsClosed(PrimitiveMesh mesh) { return mesh != PrimitiveMesh::Plane && mesh != PrimitiveMesh::Quad; }

MeshData BuildBoxMesh(BoxCells c) {
    MeshData m;
    const float h = 0.5f;
    AddQuad(m, {h, -h, -h}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, c.z, c.y);
    AddQuad(m, {-h, -h, h}, {0, 0, -1}, {0, 1, 0}, {-1, 0, 0}, c.z, c.y);
    AddQuad(m, {-h, h, -h}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, c.x, c.z);
    AddQuad(m, {-h, -h, h}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}, c.x, c.z);
    AddQuad(m, {-h, -h, h}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, c.x, c.y);
    AddQuad(m, {h, -h, -h}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, c.x, c.y);
    WindOutward(m);
    return m;
}

BoxCells BoxCellsFor(const glm::mat4& model, float curvature, bool bent) {
    BoxCells cells;
    curvature = std::abs(curvature);
    if (!bent || curvature <= 0.f) return cells;
    // A straight piece of length s along z strays from the parabola by curvature * (s / 2)^2 at
    // its middle: n pieces keep that under the tolerance when n >= span / 2 * sqrt(c / tol).
    const float perUnit = 0.5f * std::sqrt(curvature / kBendTolerance);
    const auto of = [&](int axis) {
        const float needed = std::abs(model[axis].z) * perUnit;
        int n = 1;
        while (n < kMaxBoxCells && static_cast<float>(n) < needed) n *= 2;
        return n;
    };
    return {of(0), of(1), of(2)};
}

MeshData BuildPrimitiveMesh(PrimitiveMesh mesh) {
    MeshData m;
    constexpr int kSlices = 24;
    switch (mesh) {
        case PrimitiveMesh::Box: return BuildBoxMesh({kMaxBoxCells, kMaxBoxCells, kMaxBoxCells});
        case PrimitiveMesh::Sphere: AddRoundBody(m, 0.5f, 0.f, 16, kSlices); break;
        case PrimitiveMesh::Capsule: AddRoundBody(m, 0.5f, 0.5f, 16, kSlices); break;
        case PrimitiveMesh::Cylinder:
            AddSide(m, -1.f, 0.5f, 1.f, 0.5f, kSlices);
            AddDisc(m, 1.f, 0.5f, 1.f, kSlices);
            AddDisc(m, -1.f, 0.5f, -1.f, kSlices);
            break;
        case PrimitiveMesh::Plane: AddQuad(m, {-5.f, 0.f, -5.f}, {10, 0, 0}, {0, 0, 10}, {0, 1, 0}, 20, 20); break;
        case PrimitiveMesh::Quad: AddQuad(m, {-0.5f, -0.5f, 0.f}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}); break;
        case PrimitiveMesh::Cone:
            AddSide(m, 0.f, 0.5f, 1.f, 0.f, kSlices);
            AddDisc(m, 0.f, 0.5f, -1.f, kSlices);
            break;
    }
    WindOutward(m);
    return m;
}

}  // namespace Platform
