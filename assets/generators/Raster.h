#pragma once
// A small vector rasteriser for the sprite generator. Shapes are signed distance functions in
// pixels (negative inside), so every edge is anti-aliased by the same one-pixel ramp and shapes
// combine by plain min/max. Icons are authored once in a unit square ([-1, 1], y down) and placed
// at any size with `Place`.
#include <cstdint>
#include <functional>
#include <vector>

namespace AssetGen {

struct V2 {
    float x = 0.f, y = 0.f;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
inline V2 operator/(V2 a, float s) { return {a.x / s, a.y / s}; }
float Dot(V2 a, V2 b);
float Length(V2 a);

// A straight (not premultiplied) colour, 0..1 per channel.
struct Rgba {
    float r = 0.f, g = 0.f, b = 0.f, a = 1.f;
};
// 0xRRGGBB with an alpha.
Rgba Hex(uint32_t rgb, float alpha = 1.f);
Rgba Mix(Rgba a, Rgba b, float t);
Rgba Shade(Rgba c, float factor);  // < 1 darker, > 1 lighter (towards white)
Rgba WithAlpha(Rgba c, float alpha);

using Sdf = std::function<float(V2)>;
using Paint = std::function<Rgba(V2)>;

// ---- shapes --------------------------------------------------------------------------------
Sdf Circle(V2 c, float r);
Sdf Ellipse(V2 c, V2 radii);
Sdf Ring(V2 c, float r, float halfWidth);
Sdf RoundRect(V2 c, V2 halfSize, float radius);
Sdf Capsule(V2 a, V2 b, float r);
// A simple polygon (any winding, convex or not).
Sdf Polygon(std::vector<V2> points);
// A round-capped arc of radius r from angle a0 to a1 (degrees, y down: increasing turns clockwise).
Sdf Arc(V2 c, float r, float halfWidth, float a0, float a1);
// Everything on the side of the line through `p` that `normal` points away from.
Sdf HalfPlane(V2 p, V2 normal);

// ---- combinations --------------------------------------------------------------------------
Sdf Union(std::vector<Sdf> parts);
Sdf Subtract(Sdf a, Sdf cut);
Sdf Intersect(Sdf a, Sdf b);
Sdf Grow(Sdf s, float by);                 // rounds corners outward; negative shrinks
Sdf Outline(Sdf s, float halfWidth);       // the shape's border as a band
Sdf Rotate(Sdf s, V2 centre, float degrees);
Sdf Move(Sdf s, V2 by);
// A shape authored in the unit square placed with its centre at `c`, one unit = `scale` pixels.
Sdf Place(Sdf unit, V2 c, float scale);

// ---- paints --------------------------------------------------------------------------------
Paint Solid(Rgba c);
Paint VerticalGradient(float y0, Rgba top, float y1, Rgba bottom);
Paint RadialGradient(V2 c, float r, Rgba inner, Rgba outer);

// A premultiplied floating-point RGBA image that shapes are composited onto.
class Image {
public:
    Image(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    V2 Centre() const { return {m_width * 0.5f, m_height * 0.5f}; }

    // Composites `paint` over the image where `shape` covers it; `softness` widens the edge ramp
    // (in pixels) for shadows and glows.
    void Fill(const Sdf& shape, const Paint& paint, float softness = 1.f);
    void Fill(const Sdf& shape, Rgba colour, float softness = 1.f);
    // A soft dark copy of `shape` moved by `offset`, drawn under what comes next.
    void Shadow(const Sdf& shape, V2 offset, float blur, float alpha);
    // Removes coverage where `shape` is (a punched hole through everything drawn so far).
    void Erase(const Sdf& shape);

    // Straight-alpha 8-bit RGBA. Fully transparent pixels take the colour of the nearest visible
    // neighbours so that filtered edges do not darken when the game scales the sprite.
    std::vector<uint8_t> ToRgba8() const;

private:
    int m_width, m_height;
    std::vector<float> m_px;  // premultiplied r, g, b, a
};

}  // namespace AssetGen
