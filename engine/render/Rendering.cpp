/*
 * Keeps the current engine's lists of cameras and drawable components, converts points between
 * world and screen, simulates particles and holds shader values by numbered name. Components join
 * the lists in OnEnable and leave in OnDisable, both through RenderState::Current(), so the same
 * engine must be current at both calls. For particles, Play only raises a flag; Update moves the
 * live ones, turns the emission rate into a whole count and passes it to Emit. Shader ids come
 * from one process-wide table, while the values they index sit in the current engine's state.
 */
#include "engine/render/Rendering.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/internal/RenderState.h"
#include "engine/scene/Registry.h"

namespace Platform {

// ---- cameras ------------------------------------------------------------------------------------

namespace {
std::vector<Camera*>& Cameras() { return RenderState::Current().cameras; }
}  // namespace

void Camera::OnEnable() { Cameras().push_back(this); }
void Camera::OnDisable() { std::erase(Cameras(), this); }
const std::vector<Camera*>& Camera::AllCameras() { return Cameras(); }

// With several matches the camera enabled first wins; depth plays no part.
Camera* Camera::Main() {
    for (Camera* c : Cameras())
        if (c->gameObject().ActiveInHierarchy() && c->gameObject().CompareTag("MainCamera")) return c;
    return nullptr;
}

// Cast before dividing: 540 by 960 gives 0.5625, where whole-number division would give 0.
float Camera::Aspect() const { return static_cast<float>(Screen::Width()) / static_cast<float>(Screen::Height()); }

glm::mat4 Camera::ViewMatrix() const {
    const Transform& t = transform();
    // The object's scale is left out, so scaling a camera's object does not stretch the picture.
    const glm::mat4 world = glm::translate(glm::mat4(1.f), t.Position()) * glm::mat4_cast(t.Rotation());
    // The camera looks along its +z; the projection expects -z.
    return glm::scale(glm::mat4(1.f), Vec3(1.f, 1.f, -1.f)) * glm::inverse(world);
}

glm::mat4 Camera::ProjectionMatrix() const {
    return glm::perspective(fieldOfView * Math::Deg2Rad, Aspect(), nearClipPlane, farClipPlane);
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
    const Vec4 view = ViewMatrix() * Vec4(world, 1.f);
    const Vec4 clip = ProjectionMatrix() * view;
    // Points in the camera's own plane have w near 0, so a tiny value stands in to avoid dividing
    // by zero. Points behind the camera keep a negative w and come out mirrored in x and y; their
    // negative z tells them apart.
    const float w = std::abs(clip.w) < 1e-12f ? 1e-12f : clip.w;
    const Vec2 ndc(clip.x / w, clip.y / w);
    return {(ndc.x + 1.f) * 0.5f * Screen::Width(), (ndc.y + 1.f) * 0.5f * Screen::Height(), -view.z};
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
    const Vec2 ndc(screen.x / Screen::Width() * 2.f - 1.f, screen.y / Screen::Height() * 2.f - 1.f);
    // Half the height of the view at that distance: at 60 degrees and z = 10 it is tan(30) * 10 =
    // 5.77 units. With an aspect of 0.5625, the right screen edge (ndc.x = 1) then lies 3.25 units
    // to the right.
    const float halfHeight = std::tan(fieldOfView * Math::Deg2Rad * 0.5f) * screen.z;
    const Transform& t = transform();
    return t.Position() + t.Right() * (ndc.x * halfHeight * Aspect()) + t.Up() * (ndc.y * halfHeight) +
           t.Forward() * screen.z;
}

// ---- what the renderer draws ---------------------------------------------------------------------

namespace {
DrawLists& Draws() { return RenderState::Current().draws; }
}  // namespace

void MeshRenderer::OnEnable() { Draws().Join(Draws().meshes, this); }
void MeshRenderer::OnDisable() { Draws().Leave(Draws().meshes, this); }
// The list holds Component pointers, so T is named here; deduced from both arguments it would
// conflict.
void SpriteRenderer::OnEnable() { Draws().Join<Component>(Draws().quads, this); }
void SpriteRenderer::OnDisable() { Draws().Leave<Component>(Draws().quads, this); }

// ---- particles ----------------------------------------------------------------------------------

float ParticleSystem::NextRandom() {
    // xorshift32: cheap, and separate from the game's seeded generator.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    // The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and 1 is
    // never reached.
    return static_cast<float>(m_seed >> 8) * (1.f / 16777216.f);
}

Color ParticleSystem::ColorOf(const Particle& p) const {
    Color c = color;
    // Alpha falls in a straight line: at age 0.25 of a 1 second life, 0.75 of it is left. A
    // lifetime of 0 gives alpha 0 instead of a division by zero.
    c.a *= p.lifetime > 0.f ? std::clamp(1.f - p.age / p.lifetime, 0.f, 1.f) : 0.f;
    return c;
}

void ParticleSystem::Awake() {
    // Mixing in the id's index keeps effects with the same starting seed from throwing identical
    // patterns.
    m_seed ^= IdOf(this).index * 0x85EBCA6Bu;
    // Zero maps to itself under xorshift, so the generator would return 0 forever.
    if (m_seed == 0) m_seed = 1;
    // In double: a huge rate or lifetime must not overflow the count.
    const double expected = std::ceil(static_cast<double>(emissionRate) * lifetime) * 2.0 + 8.0;
    // Only a starting capacity; the vector may still grow up to maxParticles. A rate of 10 and a
    // lifetime of 1 reserve 10 * 2 + 8 = 28. The inner max keeps the upper bound from falling
    // below 8, which std::clamp requires.
    m_particles.reserve(static_cast<size_t>(std::clamp(expected, 8.0, static_cast<double>(std::max(maxParticles, 8)))));
}

void ParticleSystem::OnEnable() {
    Draws().Join(Draws().particles, this);
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
    Draws().Leave(Draws().particles, this);
    m_emitting = false;
    Clear();
}

void ParticleSystem::Play() { m_emitting = true; }
void ParticleSystem::Stop() {
    m_emitting = false;
    // Drops the owed fraction too, so a later Play counts from nothing.
    m_emitDebt = 0.f;
}
void ParticleSystem::Clear() { m_particles.clear(); }

// Works whether or not the effect is emitting. Particles beyond maxParticles are dropped, not
// postponed, and a count of 0 or less adds none.
void ParticleSystem::Emit(int count) {
    const Transform& t = transform();
    const Vec3 origin = worldSpace ? t.Position() : Vec3(0.f);
    const Quat rot = worldSpace ? t.Rotation() : Quat(1.f, 0.f, 0.f, 0.f);
    // The angle runs from the axis to the cone's edge, so 90 covers a half sphere and 180 every
    // direction.
    const float cone = std::clamp(coneAngle, 0.f, 180.f) * Math::Deg2Rad;
    for (int i = 0; i < count && static_cast<int>(m_particles.size()) < maxParticles; ++i) {
        // A direction spread evenly over the cone's cap around +z.
        const float cosTheta = 1.f - NextRandom() * (1.f - std::cos(cone));
        // At 25 degrees the cone's cosine is 0.906, so a draw of 0.5 gives cosTheta 0.953, about
        // 17.6 degrees off the axis. The max keeps rounding from handing sqrt a negative number.
        const float sinTheta = std::sqrt(std::max(0.f, 1.f - cosTheta * cosTheta));
        const float phi = NextRandom() * 6.2831853f;
        const Vec3 dir(sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta);
        // Each particle keeps the lifetime it was born with, so changing the field later affects
        // new ones only.
        m_particles.push_back({origin, rot * dir * speed, 0.f, lifetime});
    }
}

void ParticleSystem::Update() {
    const float dt = Time::DeltaTime();
    const Vec3 gravity(0.f, -9.81f * gravityModifier, 0.f);
    for (size_t i = 0; i < m_particles.size();) {
        Particle& p = m_particles[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap, which avoids shifting the rest but does not keep
            // their order. The index stays put so that the moved particle is also updated this
            // frame.
            p = m_particles.back();
            m_particles.pop_back();
            continue;
        }
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        ++i;
    }
    // Checked after the loop, so live particles play out once emission has stopped.
    if (!m_emitting) return;
    // Never more owed than the effect has room for: a huge rate would overflow the count.
    const float room = static_cast<float>(std::max(maxParticles - static_cast<int>(m_particles.size()), 0));
    // At a rate of 10 and frames of 0.016 s, 0.16 is owed per frame: the seventh reaches 1.12,
    // emits one and carries 0.12 on. At a full effect the debt is held to 1, so no backlog bursts
    // out when room appears.
    m_emitDebt = std::min(m_emitDebt + std::max(emissionRate, 0.f) * dt, room + 1.f);
    const int n = static_cast<int>(m_emitDebt);
    m_emitDebt -= static_cast<float>(n);
    if (n > 0) Emit(n);
}

// ---- shader globals -----------------------------------------------------------------------------

namespace {
// Property ids are names numbered for the whole process (a name, not state: every engine numbers
// "_Curvature" alike, and a component may hold its id across engines); the values are each engine's
// (RenderState).
struct PropertyNames {
    // The two members mirror each other: names[id] is the text whose entry in ids is id. Entries
    // are only added, which keeps old ids valid.
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names;
};
PropertyNames& Names() {
    static PropertyNames n;
    return n;
}
bool Valid(int id) { return id >= 0 && id < static_cast<int>(Names().names.size()); }
template <class T>
void SetValue(std::vector<T>& values, int id, const T& v) {
    // Ids never handed out are ignored, so a stray large one cannot grow the vector.
    if (!Valid(id)) return;
    // Setting id 5 in an empty vector makes six entries; the five skipped ones read as zero, just
    // like ids past the end.
    if (static_cast<size_t>(id) >= values.size()) values.resize(static_cast<size_t>(id) + 1, T(0.f));
    values[static_cast<size_t>(id)] = v;
}
template <class T>
T GetValue(const std::vector<T>& values, int id) {
    return id >= 0 && static_cast<size_t>(id) < values.size() ? values[static_cast<size_t>(id)] : T(0.f);
}
}  // namespace

int Shader::PropertyToID(std::string_view name) {
    PropertyNames& n = Names();
    if (auto it = n.ids.find(std::string(name)); it != n.ids.end()) return it->second;
    // Taken before the name is appended, so it equals the index the name will get.
    const int id = static_cast<int>(n.names.size());
    n.ids.emplace(std::string(name), id);
    n.names.emplace_back(name);
    return id;
}

// The view points into the names table; use it before another new name is added, since growth may
// move the text.
std::string_view Shader::PropertyName(int id) { return Valid(id) ? std::string_view(Names().names[id]) : ""; }
void Shader::SetGlobalVector(int id, const Vec4& v) { SetValue(RenderState::Current().vectors, id, v); }
void Shader::SetGlobalFloat(int id, float v) { SetValue(RenderState::Current().floats, id, v); }
Vec4 Shader::GetGlobalVector(int id) { return GetValue(RenderState::Current().vectors, id); }
float Shader::GetGlobalFloat(int id) { return GetValue(RenderState::Current().floats, id); }
void Shader::ClearGlobals() {
    RenderState& s = RenderState::Current();
    s.vectors.clear();
    s.floats.clear();
}

// ---- registration -------------------------------------------------------------------------------

void RegisterRenderingComponents() {
    // Scene files select a mesh by these texts, so renaming one breaks files that use it.
    Registry::Enum<PrimitiveMesh>({{"Box", PrimitiveMesh::Box},
                                   {"Sphere", PrimitiveMesh::Sphere},
                                   {"Capsule", PrimitiveMesh::Capsule},
                                   {"Cylinder", PrimitiveMesh::Cylinder},
                                   {"Plane", PrimitiveMesh::Plane},
                                   {"Quad", PrimitiveMesh::Quad},
                                   {"Cone", PrimitiveMesh::Cone}});
    // Inside a function the macro makes a local static, so calling this function again skips the
    // registration instead of throwing on a repeated name.
    SG_REGISTER_COMPONENT(Camera, [](auto& t) {
        t.Field("fieldOfView", &Camera::fieldOfView);
        t.Field("nearClipPlane", &Camera::nearClipPlane);
        t.Field("farClipPlane", &Camera::farClipPlane);
        t.Field("backgroundColor", &Camera::backgroundColor);
        t.Field("depth", &Camera::depth);
    });
    SG_REGISTER_COMPONENT(MeshRenderer, [](auto& t) {
        t.Field("mesh", &MeshRenderer::mesh);
        t.Field("color", &MeshRenderer::color);
        t.Field("castShadows", &MeshRenderer::castShadows);
    });
    SG_REGISTER_COMPONENT(SpriteRenderer, [](auto& t) {
        t.Field("sprite", &SpriteRenderer::sprite);
        t.Field("color", &SpriteRenderer::color);
        t.Field("flipX", &SpriteRenderer::flipX);
        t.Field("flipY", &SpriteRenderer::flipY);
    });
    // The bounds below are checked when authored values are read. Code can still set the fields to
    // other values, so Awake and Update clamp for themselves.
    SG_REGISTER_COMPONENT(ParticleSystem, [](auto& t) {
        // Bounded: the rate and the cap size the effect's memory and its work a frame.
        t.Within("emissionRate", &ParticleSystem::emissionRate, 0.f, 100000.f);
        t.Within("lifetime", &ParticleSystem::lifetime, 0.f, 3600.f);
        t.Field("speed", &ParticleSystem::speed);
        t.Field("size", &ParticleSystem::size);
        t.Field("color", &ParticleSystem::color);
        t.Field("coneAngle", &ParticleSystem::coneAngle);
        t.Field("gravityModifier", &ParticleSystem::gravityModifier);
        t.Within("maxParticles", &ParticleSystem::maxParticles, 0, 100000);
        t.Field("playOnAwake", &ParticleSystem::playOnAwake);
        t.Field("worldSpace", &ParticleSystem::worldSpace);
        t.Op("Play", &ParticleSystem::Play);
        t.Op("Stop", &ParticleSystem::Stop);
        t.Op("Clear", &ParticleSystem::Clear);
    });
}

}  // namespace Platform
