/*
 * Draws antialiased shapes into a float image. A shape is a function from a point to a signed
 * distance in pixels, negative inside, and a paint is a function from a point to a colour; shapes
 * are built by wrapping other shapes. Image::Fill samples both at each pixel centre and blends the
 * result over what is there, so the order of calls decides what lies on top. The image holds
 * colour already multiplied by alpha, and ToRgba8 divides it out again at the end.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace AssetGen {

float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float Length(V2 a) { return std::sqrt(Dot(a, a)); }

namespace {
constexpr float kPi = 3.14159265358979f;
float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
}  // namespace

// Takes 0xRRGGBB: 0xff8000 gives 1, 0.502, 0.
Rgba Hex(uint32_t rgb, float alpha) {
    return {((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, alpha};
}
Rgba Mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// Up to 1 the factor darkens by scaling; above 1 it mixes toward white, so 1.25 goes a quarter of
// the way and 2 or more is white. Alpha is kept.
Rgba Shade(Rgba c, float f) {
    if (f <= 1.f) return {c.r * f, c.g * f, c.b * f, c.a};
    return Mix(c, Rgba{1, 1, 1, c.a}, Clamp01(f - 1.f));
}
Rgba WithAlpha(Rgba c, float alpha) { return {c.r, c.g, c.b, alpha}; }

Sdf Circle(V2 c, float r) {
    return [=](V2 p) { return Length(p - c) - r; };
}
// Zero lies exactly on the outline, but other distances are approximate unless the radii are
// equal. With radii 20 and 10, a point 30 to the right of the centre gives (1.5 - 1) * 10 = 5,
// though the edge is 10 away. Growing or outlining an ellipse is therefore uneven. Both radii must
// be above 0.
Sdf Ellipse(V2 c, V2 radii) {
    return [=](V2 p) {
        const V2 q{(p.x - c.x) / radii.x, (p.y - c.y) / radii.y};
        return (Length(q) - 1.f) * std::min(radii.x, radii.y);
    };
}
Sdf Ring(V2 c, float r, float halfWidth) {
    return [=](V2 p) { return std::abs(Length(p - c) - r) - halfWidth; };
}
// Measures to a box shrunk by radius, then takes radius off, which rounds the corners. With half
// 10 by 10 and radius 3, a point 12 to the right of the centre has d = (5, -7), so the result is 5
// + 0 - 3 = 2.
Sdf RoundRect(V2 c, V2 half, float radius) {
    return [=](V2 p) {
        const V2 d{std::abs(p.x - c.x) - half.x + radius, std::abs(p.y - c.y) - half.y + radius};
        const V2 outside{std::max(d.x, 0.f), std::max(d.y, 0.f)};
        return Length(outside) + std::min(std::max(d.x, d.y), 0.f) - radius;
    };
}
Sdf Capsule(V2 a, V2 b, float r) {
    return [=](V2 p) {
        const V2 pa = p - a, ba = b - a;
        const float len2 = Dot(ba, ba);
        // h is the nearest place on the segment, 0 at a and 1 at b. When both ends coincide it
        // stays 0 and the shape is a circle.
        const float h = len2 > 0.f ? Clamp01(Dot(pa, ba) / len2) : 0.f;
        return Length(pa - ba * h) - r;
    };
}
// Needs at least one vertex; the last is joined to the first. The distance is kept squared until
// the end, and the sign comes from counting the edges that a ray toward +x crosses, odd meaning
// inside.
Sdf Polygon(std::vector<V2> v) {
    return [v = std::move(v)](V2 p) {
        float d = Dot(p - v[0], p - v[0]);
        bool inside = false;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
            const V2 e = v[j] - v[i], w = p - v[i];
            const V2 b = w - e * Clamp01(Dot(w, e) / Dot(e, e));
            d = std::min(d, Dot(b, b));
            // Comparing both ends with the same > counts a vertex shared by two edges once. It
            // also skips horizontal edges, so the division after && never has a zero divisor.
            if ((v[i].y > p.y) != (v[j].y > p.y) && p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
                inside = !inside;
        }
        return (inside ? -1.f : 1.f) * std::sqrt(d);
    };
}
// Runs from a0 up to a1 in degrees, from +x toward +y, with round ends.
Sdf Arc(V2 c, float r, float halfWidth, float a0, float a1) {
    const float lo = a0 * kPi / 180.f, hi = a1 * kPi / 180.f;
    const V2 e0 = c + V2{std::cos(lo), std::sin(lo)} * r, e1 = c + V2{std::cos(hi), std::sin(hi)} * r;
    return [=](V2 p) {
        const V2 d = p - c;
        // atan2 gives -180 to 180 degrees, so whole turns are added until the angle reaches a0.
        // For an arc from 90 to 270, a point at -135 becomes 225 and lies within.
        float a = std::atan2(d.y, d.x);
        while (a < lo) a += 2.f * kPi;
        if (a <= hi) return std::abs(Length(d) - r) - halfWidth;
        return std::min(Length(p - e0), Length(p - e1)) - halfWidth;
    };
}
// The normal points out of the filled side. It is scaled to length 1 so the result is in pixels,
// and so must not be zero.
Sdf HalfPlane(V2 p, V2 normal) {
    const V2 n = normal / Length(normal);
    return [=](V2 q) { return Dot(q - p, n); };
}

Sdf Union(std::vector<Sdf> parts) {
    return [parts = std::move(parts)](V2 p) {
        // Far outside, so an empty list draws nothing.
        float d = 1e9f;
        for (const auto& s : parts) d = std::min(d, s(p));
        return d;
    };
}
// Negating a distance swaps inside and outside; the larger value is negative only where a point is
// in a and not in cut.
Sdf Subtract(Sdf a, Sdf cut) {
    return [=](V2 p) { return std::max(a(p), -cut(p)); };
}
Sdf Intersect(Sdf a, Sdf b) {
    return [=](V2 p) { return std::max(a(p), b(p)); };
}
Sdf Grow(Sdf s, float by) {
    return [=](V2 p) { return s(p) - by; };
}
// The band reaches halfWidth to both sides of the edge, so it is twice that wide.
Sdf Outline(Sdf s, float halfWidth) {
    return [=](V2 p) { return std::abs(s(p)) - halfWidth; };
}
// Turns the sampled point backwards, hence the minus, which makes the shape appear turned
// forwards, from +x toward +y.
Sdf Rotate(Sdf s, V2 c, float degrees) {
    const float a = -degrees * kPi / 180.f, cs = std::cos(a), sn = std::sin(a);
    return [=](V2 p) {
        const V2 d = p - c;
        return s(c + V2{d.x * cs - d.y * sn, d.x * sn + d.y * cs});
    };
}
Sdf Move(Sdf s, V2 by) {
    return [=](V2 p) { return s(p - by); };
}
// The point is divided by scale and the distance multiplied by it, so distances stay in pixels and
// the edge keeps its softness at any size.
Sdf Place(Sdf unit, V2 c, float scale) {
    return [=](V2 p) { return unit((p - c) / scale) * scale; };
}

Paint Solid(Rgba c) {
    return [=](V2) { return c; };
}
// Colours hold still above y0 and below y1; the two must differ, as their difference is a divisor.
Paint VerticalGradient(float y0, Rgba top, float y1, Rgba bottom) {
    return [=](V2 p) { return Mix(top, bottom, Clamp01((p.y - y0) / (y1 - y0))); };
}
Paint RadialGradient(V2 c, float r, Rgba inner, Rgba outer) {
    return [=](V2 p) { return Mix(inner, outer, Clamp01(Length(p - c) / r)); };
}

Image::Image(int width, int height) : m_width(width), m_height(height), m_px(size_t(width) * height * 4, 0.f) {}

void Image::Fill(const Sdf& shape, const Paint& paint, float softness) {
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            const V2 p{x + 0.5f, y + 0.5f};
            const float d = shape(p);
            // Coverage falls from 1 to 0 across a band softness wide, centred on the edge. With
            // softness 1, a distance of 0.25 gives 0.25. Softness must be above 0.
            const float cover = Clamp01(0.5f - d / softness);
            if (cover <= 0.f) continue;
            const Rgba c = paint(p);
            const float a = c.a * cover;
            float* px = &m_px[(size_t(y) * m_width + x) * 4];
            // The new colour is multiplied by its alpha here, while the stored one already is, so
            // it is only scaled by what still shows through.
            px[0] = c.r * a + px[0] * (1.f - a);
            px[1] = c.g * a + px[1] * (1.f - a);
            px[2] = c.b * a + px[2] * (1.f - a);
            px[3] = a + px[3] * (1.f - a);
        }
}

void Image::Fill(const Sdf& shape, Rgba colour, float softness) { Fill(shape, Solid(colour), softness); }

// Blends over what is already drawn, so it has to come before the shape that casts it.
void Image::Shadow(const Sdf& shape, V2 offset, float blur, float alpha) {
    // A blurred edge centred half a blur outside the shape, so the shadow peeks out around it.
    Fill(Grow(Move(shape, offset), blur * 0.25f), Rgba{0.f, 0.f, 0.f, alpha}, blur);
}

void Image::Erase(const Sdf& shape) {
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            const float keep = 1.f - Clamp01(0.5f - shape({x + 0.5f, y + 0.5f}));
            float* px = &m_px[(size_t(y) * m_width + x) * 4];
            // All four channels shrink together; scaling alpha alone would break the multiplied
            // form and brighten the colour in ToRgba8.
            for (int k = 0; k < 4; ++k) px[k] *= keep;
        }
}

std::vector<uint8_t> Image::ToRgba8() const {
    const size_t n = size_t(m_width) * m_height;
    std::vector<float> rgb(n * 3, 0.f);
    std::vector<uint8_t> known(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const float a = m_px[i * 4 + 3];
        // Such an alpha would round to 0 in 8 bits; skipping it also avoids dividing by zero. The
        // pixel gets its colour from its neighbours below.
        if (a <= 0.5f / 255.f) continue;
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = m_px[i * 4 + k] / a;
        known[i] = 1;
    }
    // A few passes of spreading colour into the transparent border: enough for bilinear filtering.
    for (int pass = 0; pass < 4; ++pass) {
        // New pixels are marked in a copy, so a pass averages only colours known before it began.
        // Colour thus spreads one pixel per pass, evenly in all directions, whatever the scan
        // order.
        std::vector<uint8_t> next = known;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                const size_t i = size_t(y) * m_width + x;
                if (known[i]) continue;
                float sum[3] = {0, 0, 0};
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
                        const size_t j = size_t(ny) * m_width + nx;
                        if (!known[j]) continue;
                        for (int k = 0; k < 3; ++k) sum[k] += rgb[j * 3 + k];
                        ++count;
                    }
                // Pixels more than four steps from any colour stay black.
                if (!count) continue;
                for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = sum[k] / count;
                next[i] = 1;
            }
        known.swap(next);
    }
    std::vector<uint8_t> out(n * 4);
    auto to8 = [](float v) { return uint8_t(std::lround(Clamp01(v) * 255.f)); };
    for (size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) out[i * 4 + k] = to8(rgb[i * 3 + k]);
        // Alpha comes from the image itself, so the pixels given a colour above remain
        // transparent.
        out[i * 4 + 3] = to8(m_px[i * 4 + 3]);
    }
    return out;
}

}  // namespace AssetGen
