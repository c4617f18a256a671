#pragma once
// What the renderer draws, as data: cameras, primitive meshes, sprites in the world, particle
// effects, and the global shader values the materials read. Nothing here draws; the window
// backend's renderer walks these components each frame.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphics.h"
#include "engine/core/Math.h"

namespace Platform {

// A perspective camera looking along its object's forward axis (+z).
class Camera : public Component {
public:
    float fieldOfView = 60.f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.f};
    int depth = 0;  // cameras with a higher depth draw later

    // The current engine's camera on the first active object tagged "MainCamera", or null.
    static Camera* Main();
    // Every enabled camera of the current engine, in the order they were enabled (none without one).
    static const std::vector<Camera*>& AllCameras();

    float Aspect() const;  // of the screen
    glm::mat4 ViewMatrix() const;
    glm::mat4 ProjectionMatrix() const;
    // A world point in screen pixels (z: distance in front of the camera).
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    // A screen point at `z` in front of the camera, in the world.
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;

    void OnEnable() override;
    void OnDisable() override;
};

enum class PrimitiveMesh { Box, Sphere, Capsule, Cylinder, Plane, Quad, Cone };

// A primitive shape of unit size (box 1x1x1, sphere and capsule diameter 1, plane 10x10 in x-z,
// quad 1x1 in x-y facing -z, cone: base diameter 1, height 1, tip up) in one colour, scaled by the
// object's transform.
class MeshRenderer : public Component {
public:
    PrimitiveMesh mesh = PrimitiveMesh::Box;
    Color color;
    bool castShadows = true;

    void OnEnable() override;
    void OnDisable() override;
};

// A sprite in the world: a quad of the sprite's aspect, one unit high, facing -z, tinted.
class SpriteRenderer : public Component {
public:
    Sprite sprite;
    Color color;
    bool flipX = false;
    bool flipY = false;

    void OnEnable() override;
    void OnDisable() override;
};

// A particle effect: while its object is active and it is enabled, it emits `emissionRate`
// particles a second from its position, in a cone of `coneAngle` degrees around its forward axis;
// each flies at `speed` for `lifetime` seconds (gravity scaled by `gravityModifier`) and fades out.
// The simulation is on the CPU with scaled time, so the renderer can draw the live particles and
// tests can watch them. Turning it off clears its particles.
class ParticleSystem : public Component {
public:
    float emissionRate = 10.f;  // particles per second
    float lifetime = 1.f;       // seconds
    float speed = 5.f;          // units per second
    float size = 0.2f;          // world units
    Color color;
    float coneAngle = 25.f;
    float gravityModifier = 0.f;
    int maxParticles = 1000;
    bool playOnAwake = true;
    bool worldSpace = true;  // particles stay where they were emitted when the object moves

    struct Particle {
        Vec3 position;
        Vec3 velocity;
        float age;
        float lifetime;
    };
    const std::vector<Particle>& Particles() const { return m_particles; }
    int ParticleCount() const { return static_cast<int>(m_particles.size()); }
    bool IsEmitting() const { return m_emitting; }
    // The colour of a particle, faded by age.
    Color ColorOf(const Particle& p) const;

    void Play();
    // Stops emitting; live particles play out.
    void Stop();
    void Clear();
    // Emits `count` particles at once.
    void Emit(int count);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    float NextRandom();  // [0, 1), the effect's own generator: effects never disturb the game's
    std::vector<Particle> m_particles;
    float m_emitDebt = 0.f;
    bool m_emitting = false;
    uint32_t m_seed = 0x9E3779B9u;
};

// Global shader values by handle: "_Curvature" and such. A handle stays valid for the run and means
// the same name in every engine; the values are the current engine's own. Values set while no
// engine is current are the ones the next engine starts with.
struct Shader {
    static int PropertyToID(std::string_view name);
    static std::string_view PropertyName(int id);
    static void SetGlobalVector(int id, const Vec4& v);
    static void SetGlobalFloat(int id, float v);
    // (0, 0, 0, 0) and 0 for values never set.
    static Vec4 GetGlobalVector(int id);
    static float GetGlobalFloat(int id);
    // Forgets every value set in the current engine, or with none current the values the next one
    // starts with (not the handles): for a fresh run in tests.
    static void ClearGlobals();
};

void RegisterRenderingComponents();

}  // namespace Platform
