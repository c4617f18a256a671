/*
 * Does the angle, rotation and blending arithmetic of the engine's value types. Angles go in and
 * out in degrees, with radians used only inside. ToEuler takes apart the product that FromEuler
 * builds, and both it and DeltaAngle wrap through Repeat360. The functions keep no state.
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Platform {

Color Color::Lerp(const Color& x, const Color& y, float t) {
    t = Math::Clamp01(t);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Expects keys sorted by ascending time. Outside them the end colours hold; no keys at all gives
// the default opaque white.
Color Gradient::Evaluate(float t) const {
    if (keys.empty()) return {};
    if (t <= keys.front().time) return keys.front().color;
    if (t >= keys.back().time) return keys.back().color;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].time) {
            const float span = keys[i].time - keys[i - 1].time;
            const float u = span > 0.f ? (t - keys[i - 1].time) / span : 1.f;
            return Color::Lerp(keys[i - 1].color, keys[i].color, u);
        }
    }
    return keys.back().color;
}

namespace Math {

Quat FromEuler(const Vec3& d) {
    const Quat qx = glm::angleAxis(d.x * Deg2Rad, Vec3(1, 0, 0));
    const Quat qy = glm::angleAxis(d.y * Deg2Rad, Vec3(0, 1, 0));
    const Quat qz = glm::angleAxis(d.z * Deg2Rad, Vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

float Repeat360(float deg) {
    float r = std::fmod(deg, 360.f);
    // fmod keeps the sign of its input: -90 stays -90 and becomes 270 here.
    if (r < 0.f) r += 360.f;
    if (r >= 360.f) r -= 360.f;
    // Values a hair below zero round up to 360 in float: fold them onto 0.
    if (r >= 359.9999f && deg > -0.0001f && deg < 0.f) r = 0.f;
    return r;
}

// From 350 to 10 the difference -340 wraps to 20; from 10 to 350 it is 340, which becomes -20.
float DeltaAngle(float a, float b) {
    float d = Repeat360(b - a);
    if (d > 180.f) d -= 360.f;
    return d;
}

Vec3 ToEuler(const Quat& qIn) {
    const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // m[col][row]; R = Ry * Rx * Rz.
    const float r12 = m[2][1];
    float x, y, z;
    if (std::abs(r12) < 0.999999f) {
        // r12 is -sin(x), and asin answers only -90 to 90: a pitch of 100 reads back as 80 with y
        // and z at 180, the same rotation.
        x = std::asin(std::clamp(-r12, -1.f, 1.f));
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Here y and z turn about one axis, so z is set to 0 and y takes both: (90, 30, 10) reads
        // back as (90, 20, 0).
        x = r12 < 0.f ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.f;
    }
    auto clean = [](float rad) {
        float deg = Repeat360(rad * Rad2Deg);
        // Snap tiny rounding noise so that 0 reads back as 0, not 359.99997.
        if (deg > 359.9995f || deg < 0.0005f) deg = 0.f;
        return deg;
    };
    return {clean(x), clean(y), clean(z)};
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
    const float len = glm::length(forward);
    if (len < 1e-6f) return Quat(1, 0, 0, 0);
    const Vec3 f = forward / len;
    Vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) {
        // Looking straight up or down: pick any right axis perpendicular to forward.
        r = glm::cross(Vec3(0, 0, 1), f);
        if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(1, 0, 0), f);
    }
    r = glm::normalize(r);
    // The given up may lean toward forward; this one is perpendicular, as a pure rotation matrix
    // needs.
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m;
    m[0] = r;  // local +x
    m[1] = u;  // local +y
    m[2] = f;  // local +z
    return glm::normalize(glm::quat_cast(m));
}

float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance) {
    const Vec3 d = target - current;
    const float dist = glm::length(d);
    // Returning target itself prevents overshooting and, at zero distance, a division by zero.
    if (dist <= maxDistance || dist < 1e-9f) return target;
    return current + d / dist * maxDistance;
}

std::string ShortestText(float v) {
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
        // Nine significant digits identify every finite float; NaN never equals itself, so it
        // needs the second test to stop.
        if (std::strtof(text, nullptr) == v || v != v) break;
    }
    return text;
}

}  // namespace Math
}  // namespace Platform
