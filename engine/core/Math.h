#pragma once
// The engine's value types: 2- and 3-vectors, rotation quaternions, colours, and the Euler-angle
// conventions the game relies on (y up, +z forward, a positive yaw turns +z toward +x).
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace Platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;

// An RGBA colour, each channel from 0 to 1.
struct Color {
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
    friend bool operator==(const Color&, const Color&) = default;
    static Color Lerp(const Color& x, const Color& y, float t);
};

// A colour ramp: colour keys at times from 0 to 1, evaluated by linear blending between keys.
struct Gradient {
    struct Key {
        float time = 0.f;
        Color color;
    };
    std::vector<Key> keys;
    Color Evaluate(float t) const;
};

namespace Math {
constexpr float Deg2Rad = 0.017453292519943295f;
constexpr float Rad2Deg = 57.29577951308232f;

// Rotation from Euler angles in degrees, applied z first, then x, then y (yaw last).
Quat FromEuler(const Vec3& degrees);
// The inverse of FromEuler, each angle in [0, 360).
Vec3 ToEuler(const Quat& q);
// An angle wrapped into [0, 360).
float Repeat360(float degrees);
// The signed difference b - a wrapped into (-180, 180].
float DeltaAngle(float a, float b);
// A rotation whose forward (+z) looks along `forward` with `up` as close to up as possible.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
float Lerp(float a, float b, float t);
float Clamp01(float v);
// The float in printf's %g with the fewest significant digits that read back to the same float
// ("0.1", "0.33333334"); the same on every standard library (not all have float to_chars).
std::string ShortestText(float v);
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance);
}  // namespace Math

}  // namespace Platform
