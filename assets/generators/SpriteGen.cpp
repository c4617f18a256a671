// The sprite generator: draws every UI and board image of the game from vector shapes and writes
// them as PNG files into the folder given on the command line (the build's `assets` target points
// it at assets/sprites). Icons are white so the scenes can tint them; buttons, coins and skins
// carry their own colours. The output is the same bytes on every run.
#include "GeneratorMain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Png.h"
#include "Raster.h"

using namespace AssetGen;

namespace {

// ---- palette ---------------------------------------------------------------------------------
const Rgba kWhite = Hex(0xFFFFFF);
const Rgba kInk = Hex(0x23303F);  // dark text-and-outline blue-grey
// These tones are shared: kGreen colours buttons, the go signal, badges and half of the app icon,
// and the draws derive lighter and darker versions with Shade. Changing one value changes all the
// sprites that use it.
const Rgba kGreen = Hex(0x2ECC5F), kOrange = Hex(0xFF9A1F), kRed = Hex(0xEE4B4B), kBlue = Hex(0x3B9BEA),
           kPurple = Hex(0x9A5CD6), kYellow = Hex(0xFFC928), kGrey = Hex(0x8E9AA6), kGold = Hex(0xFFC21A);

// ---- icons in the unit square ([-1, 1], y down) ------------------------------------------------

Sdf PlayIcon() { return Grow(Polygon({{-0.38f, -0.58f}, {0.62f, 0.f}, {-0.38f, 0.58f}}), 0.07f); }

// A round arrow: an arc with an arrowhead at its start, pointing the way the arc turns.
Sdf ArcArrow(float from, float to, bool clockwise) {
    const float r = 0.5f, hw = 0.12f;
    // Angles grow clockwise on screen because y points down. A clockwise arrow therefore ends at
    // `to`, and an anticlockwise one ends at `from`, which is where the head goes.
    const float endDeg = clockwise ? to : from;
    const float a = endDeg * 3.14159265f / 180.f;
    const V2 end{std::cos(a) * r, std::sin(a) * r};
    // The direction of travel at the head: the derivative of (cos a, sin a) for growing angles,
    // negated for shrinking ones. For RetryIcon a is -30 degrees, which gives (-0.5, -0.87), up
    // and to the left.
    const V2 tangent = clockwise ? V2{-std::sin(a), std::cos(a)} : V2{std::sin(a), -std::cos(a)};
    const V2 normal{std::cos(a), std::sin(a)};
    // The base of the head reaches 0.27 to either side of the arc's centre line, against the
    // band's 0.12, so it stands out as a barb. The tip lies 0.33 further along the tangent.
    const Sdf head = Grow(Polygon({end + normal * 0.27f, end + tangent * 0.33f, end - normal * 0.27f}), 0.03f);
    return Union({Arc({0, 0}, r, hw, from, to), head});
}
// The arc covers 280 degrees and leaves an 80 degree gap near the top, from 250 to 330. The head
// sits at -30, the same angle as 330, and points into that gap.
Sdf RetryIcon() { return ArcArrow(-30.f, 250.f, false); }
// The mirror image of the retry arrow: the head is at 210 degrees, upper left, and runs clockwise
// into the gap. The small triangle stays within about 0.27 of the centre, clear of the band's
// inner edge at 0.38.
Sdf ReplayIcon() {
    return Union({ArcArrow(-70.f, 210.f, true), Grow(Polygon({{-0.14f, -0.2f}, {0.2f, 0.f}, {-0.14f, 0.2f}}), 0.03f)});
}
// `s` mirrors the x coordinates, so both directions share one set of numbers. The two strokes meet
// in the same end point, and their round caps form the tip.
Sdf ChevronIcon(bool right) {
    const float s = right ? 1.f : -1.f;
    return Union({Capsule({-0.18f * s, -0.5f}, {0.22f * s, 0.f}, 0.13f), Capsule({0.22f * s, 0.f}, {-0.18f * s, 0.5f}, 0.13f)});
}
Sdf SkipIcon() {
    return Union({Grow(Polygon({{-0.72f, -0.45f}, {-0.1f, 0.f}, {-0.72f, 0.45f}}), 0.05f),
                  Grow(Polygon({{-0.12f, -0.45f}, {0.5f, 0.f}, {-0.12f, 0.45f}}), 0.05f),
                  Capsule({0.66f, -0.45f}, {0.66f, 0.45f}, 0.1f)});
}
Sdf PauseIcon() { return Union({Capsule({-0.24f, -0.42f}, {-0.24f, 0.42f}, 0.13f), Capsule({0.24f, -0.42f}, {0.24f, 0.42f}, 0.13f)}); }
Sdf CloseIcon() {
    return Union({Capsule({-0.45f, -0.45f}, {0.45f, 0.45f}, 0.13f), Capsule({-0.45f, 0.45f}, {0.45f, -0.45f}, 0.13f)});
}
Sdf CheckIcon() {
    return Union({Capsule({-0.5f, 0.02f}, {-0.15f, 0.38f}, 0.13f), Capsule({-0.15f, 0.38f}, {0.52f, -0.38f}, 0.13f)});
}
// The body ends at x = 0.05 and leaves the right side free for the waves or the cross. Both sound
// icons use it unmoved, so the speaker stays put when one replaces the other.
Sdf SpeakerBody() {
    return Grow(Polygon({{-0.72f, -0.22f}, {-0.4f, -0.22f}, {0.0f, -0.56f}, {0.0f, 0.56f}, {-0.4f, 0.22f}, {-0.72f, 0.22f}}), 0.05f);
}
Sdf SoundOnIcon() {
    return Union({SpeakerBody(), Arc({0.02f, 0}, 0.32f, 0.075f, -45.f, 45.f), Arc({0.02f, 0}, 0.6f, 0.075f, -48.f, 48.f)});
}
Sdf SoundOffIcon() {
    return Union({SpeakerBody(), Capsule({0.3f, -0.24f}, {0.74f, 0.24f}, 0.08f), Capsule({0.3f, 0.24f}, {0.74f, -0.24f}, 0.08f)});
}
Sdf Phone() {
    return Union({Subtract(RoundRect({0, 0}, {0.3f, 0.56f}, 0.1f), RoundRect({0, -0.04f}, {0.2f, 0.38f}, 0.03f)),
                  Circle({0, 0.45f}, 0.045f)});
}
// The left waves are the right ones mirrored: 158 to 202 is 180 plus or minus 22, and 160 to 200
// is 180 plus or minus 20. The inner band starts 0.44 from the centre, outside the phone's half
// width of 0.3.
Sdf VibrationOnIcon() {
    return Union({Phone(), Arc({0, 0}, 0.5f, 0.06f, -22.f, 22.f), Arc({0, 0}, 0.72f, 0.06f, -20.f, 20.f),
                  Arc({0, 0}, 0.5f, 0.06f, 158.f, 202.f), Arc({0, 0}, 0.72f, 0.06f, 160.f, 200.f)});
}
Sdf Slash() { return Capsule({-0.62f, -0.62f}, {0.62f, 0.62f}, 0.08f); }
// The ghost of the best run: a running figure with the trail it leaves.
Sdf GhostOnIcon() {
    return Union({Circle({0.12f, -0.5f}, 0.14f), Capsule({0.05f, -0.28f}, {-0.05f, 0.14f}, 0.09f),
                  Capsule({-0.05f, 0.14f}, {-0.3f, 0.58f}, 0.08f), Capsule({-0.05f, 0.14f}, {0.28f, 0.36f}, 0.08f),
                  Capsule({0.28f, 0.36f}, {0.22f, 0.62f}, 0.08f), Capsule({0.03f, -0.2f}, {0.36f, -0.02f}, 0.07f),
                  Capsule({0.03f, -0.2f}, {-0.28f, -0.06f}, 0.07f), Capsule({-0.74f, -0.18f}, {-0.44f, -0.18f}, 0.05f),
                  Capsule({-0.8f, 0.06f}, {-0.5f, 0.06f}, 0.05f)});
}
// A band 0.09 wider than the slash on each side is cut out of the figure before the slash is
// added. The icon has a single colour, so without that gap the slash would melt into the limbs it
// crosses.
Sdf GhostOffIcon() { return Union({Subtract(GhostOnIcon(), Grow(Slash(), 0.09f)), Slash()}); }
Sdf VibrationOffIcon() { return Union({Subtract(Phone(), Grow(Slash(), 0.09f)), Slash()}); }
// The keyhole is a round hole and a slot that overlap between y = 0.19 and 0.29, so they read as
// one opening. The body's top edge is at y = -0.15, and the shackles of both lock icons are placed
// to reach below it.
Sdf LockBody() {
    return Subtract(RoundRect({0, 0.25f}, {0.52f, 0.4f}, 0.12f),
                    Union({Circle({0, 0.18f}, 0.11f), RoundRect({0, 0.33f}, {0.045f, 0.14f}, 0.04f)}));
}
Sdf LockIcon() {
    // With y down, 180 to 360 degrees is the upper half of the circle. The two legs carry on from
    // the arc's ends at x = -0.32 and 0.32 and sink into the body, so no seam shows.
    return Union({LockBody(), Arc({0, -0.22f}, 0.32f, 0.1f, 180.f, 360.f), Capsule({-0.32f, -0.22f}, {-0.32f, -0.1f}, 0.1f),
                  Capsule({0.32f, -0.22f}, {0.32f, -0.1f}, 0.1f)});
}
Sdf UnlockIcon() {
    // The shackle is moved up and to the right so that just its left leg, at x = -0.08, enters the
    // body. The right end stops at 350 degrees, about y = -0.47, and hangs free above the body's
    // top edge.
    return Union({LockBody(), Arc({0.22f, -0.42f}, 0.3f, 0.1f, 180.f, 350.f), Capsule({-0.08f, -0.42f}, {-0.08f, -0.1f}, 0.1f)});
}
Sdf GearIcon() {
    std::vector<Sdf> parts{Circle({0, 0}, 0.55f)};
    // One tooth is drawn at the top and turned about the centre in steps of 45 degrees. It spans
    // 0.46 to 0.82 from the centre, so its root lies under the disc's edge at 0.55 and leaves no
    // gap.
    for (int i = 0; i < 8; ++i) parts.push_back(Rotate(RoundRect({0, -0.64f}, {0.14f, 0.18f}, 0.05f), {0, 0}, i * 45.f));
    // The hole is cut after the teeth and disc are joined, so it goes through the whole shape.
    return Subtract(Union(parts), Circle({0, 0}, 0.22f));
}
Sdf CartIcon() {
    return Union({Grow(Polygon({{-0.5f, -0.38f}, {0.72f, -0.38f}, {0.55f, 0.16f}, {-0.36f, 0.16f}}), 0.05f),
                  Capsule({-0.86f, -0.62f}, {-0.62f, -0.62f}, 0.08f), Capsule({-0.62f, -0.62f}, {-0.4f, 0.2f}, 0.08f),
                  Capsule({-0.4f, 0.3f}, {0.58f, 0.3f}, 0.07f), Circle({-0.26f, 0.52f}, 0.13f), Circle({0.44f, 0.52f}, 0.13f)});
}
Sdf BoltIcon() {
    return Grow(Polygon({{0.18f, -0.86f}, {-0.5f, 0.1f}, {-0.06f, 0.1f}, {-0.2f, 0.86f}, {0.5f, -0.14f}, {0.06f, -0.14f}}), 0.04f);
}
// Ten corners 36 degrees apart, alternating between the two radii. The first is at -90 degrees,
// straight up with y down, so corner 0 is (0, -outer) and corner 1 lies at -54 degrees on the
// inner radius.
Sdf StarShape(float outer, float inner) {
    std::vector<V2> pts;
    for (int i = 0; i < 10; ++i) {
        const float a = (-90.f + i * 36.f) * 3.14159265f / 180.f, r = i % 2 ? inner : outer;
        pts.push_back({std::cos(a) * r, std::sin(a) * r});
    }
    return Polygon(pts);
}
Sdf StarIcon() { return Grow(StarShape(0.86f, 0.38f), 0.05f); }
Sdf HomeIcon() {
    // The roof, grown by 0.05, reaches down to y = 0 and covers the top of the walls at -0.08, so
    // the two parts join.
    return Union({Grow(Polygon({{0, -0.7f}, {0.7f, -0.05f}, {-0.7f, -0.05f}}), 0.05f),
                  Subtract(RoundRect({0, 0.3f}, {0.48f, 0.38f}, 0.05f), RoundRect({0, 0.45f}, {0.14f, 0.24f}, 0.03f))});
}
Sdf HandIcon() {  // a pointing finger pressing down, for the "hold to run" hint
    return Union({Capsule({0.f, -0.65f}, {0.f, 0.1f}, 0.16f), RoundRect({0.14f, 0.32f}, {0.4f, 0.36f}, 0.2f),
                  Capsule({0.3f, -0.05f}, {0.3f, 0.1f}, 0.15f), Capsule({0.56f, 0.02f}, {0.56f, 0.15f}, 0.13f)});
}

// A figure running to the right: the "go" sign of the play screen's light indicator.
Sdf RunningFigureIcon() {
    // Limbs are chains of capsules that share their end points, such as the elbow at (0.34, -0.12)
    // and the knee at (0.26, 0.36). To change the pose, move a joint in both capsules that name
    // it, or the limb comes apart.
    return Union({Circle({0.2f, -0.66f}, 0.17f), Capsule({0.08f, -0.4f}, {-0.06f, 0.1f}, 0.14f),
                  Capsule({0.06f, -0.32f}, {0.34f, -0.12f}, 0.09f), Capsule({0.34f, -0.12f}, {0.56f, -0.34f}, 0.09f),
                  Capsule({0.04f, -0.3f}, {-0.26f, -0.14f}, 0.09f), Capsule({-0.26f, -0.14f}, {-0.4f, 0.08f}, 0.09f),
                  Capsule({-0.06f, 0.1f}, {0.26f, 0.36f}, 0.11f), Capsule({0.26f, 0.36f}, {0.16f, 0.78f}, 0.1f),
                  Capsule({-0.06f, 0.1f}, {-0.3f, 0.42f}, 0.11f), Capsule({-0.3f, 0.42f}, {-0.66f, 0.52f}, 0.1f)});
}
// An open hand raised, palm out: the "stop" sign of the indicator.
Sdf RaisedHandIcon() {
    // The fingers start at y = -0.02, inside the palm whose top is at -0.12, and the wrist block
    // overlaps the palm's lower edge. These overlaps make the separate parts one silhouette.
    return Union({RoundRect({0.02f, 0.22f}, {0.36f, 0.34f}, 0.14f), Capsule({-0.24f, -0.02f}, {-0.24f, -0.5f}, 0.085f),
                  Capsule({-0.07f, -0.02f}, {-0.07f, -0.66f}, 0.085f), Capsule({0.1f, -0.02f}, {0.1f, -0.62f}, 0.085f),
                  Capsule({0.27f, -0.02f}, {0.27f, -0.46f}, 0.08f), Capsule({-0.3f, 0.28f}, {-0.62f, -0.04f}, 0.09f),
                  RoundRect({0.02f, 0.68f}, {0.24f, 0.16f}, 0.05f)});
}
Sdf OctagonShape(float r) {
    std::vector<V2> pts;
    for (int i = 0; i < 8; ++i) {
        // The half step of 22.5 degrees puts flat sides at the top, bottom, left and right instead
        // of corners. `r` is the distance to the corners; the flat sides lie at about 0.92 of it.
        const float a = (22.5f + i * 45.f) * 3.14159265f / 180.f;
        pts.push_back({std::cos(a) * r, std::sin(a) * r});
    }
    return Polygon(pts);
}

// ---- drawing helpers -------------------------------------------------------------------------

using Draw = std::function<void(Image&)>;
// One output file: its name, its size in pixels and the function that paints it. The painting
// waits until Write makes an Image of that size and passes it to `draw`.
struct Sprite {
    std::string name;
    int width, height;
    Draw draw;
};

// A white icon with a faint shadow, so it reads on any background and takes any tint.
void WhiteIcon(Image& img, const Sdf& unit, float scale) {
    // One icon unit becomes `scale` pixels. At 56 on a 128 pixel image the unit square reaches 56
    // of the 64 pixels from centre to edge, which leaves a margin of 8 for the shadow.
    const Sdf s = Place(unit, img.Centre(), scale);
    img.Shadow(s, {0, scale * 0.05f}, scale * 0.08f, 0.25f);
    img.Fill(s, kWhite);
}

// A chunky game button: soft shadow, a darker lip under a gradient face, a gloss band and a white
// icon. `shape` is the face in pixels; the lip is the same shape moved down.
void ButtonBase(Image& img, const Sdf& face, Rgba colour, float lip) {
    // Later fills cover earlier ones, so the order is from back to front: shadow, lip, face,
    // gloss.
    img.Shadow(face, {0, lip * 1.6f}, lip * 2.f, 0.3f);
    // The face hides all of this copy but a crescent `lip` pixels high along the bottom, which
    // gives the button its thickness.
    img.Fill(Move(face, {0, lip}), Shade(colour, 0.72f));
    // The gradient spans the whole image, not the face, so a face that stops short of the edges
    // shows slightly less than the full range.
    img.Fill(face, VerticalGradient(0, Shade(colour, 1.18f), float(img.Height()), Shade(colour, 0.92f)));
    // The half plane keeps what lies above 42 percent of the height, and the shrunk face keeps the
    // gloss off the rim. On a 256 pixel round button the lip is about 9 pixels, so the gloss
    // starts 5.4 inside the edge and ends at y = 107.5.
    img.Fill(Intersect(Grow(face, -lip * 0.6f), HalfPlane({0, img.Height() * 0.42f}, {0, 1})), WithAlpha(kWhite, 0.16f));
}
void RoundButton(Image& img, Rgba colour, const Sdf& icon) {
    // Both sizes come from the width alone, so this expects a square image.
    const float r = img.Width() * 0.44f, lip = img.Width() * 0.035f;
    // The face moves up to make room for lip and shadow. At 256 pixels its centre is at y = 122.6
    // and its radius is 112.6, so the lip ends near 244, inside the image.
    const V2 c = img.Centre() - V2{0, lip * 0.6f};
    ButtonBase(img, Circle(c, r), colour, lip);
    const Sdf s = Place(icon, c, r * 0.58f);
    img.Shadow(s, {0, r * 0.04f}, r * 0.06f, 0.25f);
    img.Fill(s, kWhite);
}
void PillButton(Image& img, Rgba colour) {
    const float lip = img.Height() * 0.07f;
    // The height is the limit here: half.y also serves as the corner radius, which turns the ends
    // into half circles. At 512 x 192 the face is about 481 by 154 pixels, and the lip ends near y
    // = 178.
    const V2 half{img.Width() * 0.47f, img.Height() * 0.4f};
    ButtonBase(img, RoundRect(img.Centre() - V2{0, lip * 0.6f}, half, half.y), colour, lip);
}

// Everything but the colours is a fraction of the radius, so the same drawing serves the 128 and
// the 256 pixel coin.
void Coin(Image& img) {
    const V2 c = img.Centre();
    const float r = img.Width() * 0.45f;
    img.Shadow(Circle(c, r), {0, r * 0.06f}, r * 0.1f, 0.3f);
    // A darker disc set slightly lower shows below the face as the coin's edge.
    img.Fill(Circle(c + V2{0, r * 0.06f}, r), Hex(0xD58A00));
    img.Fill(Circle(c, r), VerticalGradient(c.y - r, Hex(0xFFE27A), c.y + r, Hex(0xF5A800)));
    img.Fill(Ring(c, r * 0.76f, r * 0.05f), Hex(0xE59A00));
    // The dark star is drawn first and a little lower, so the light one over it looks raised.
    img.Fill(Place(StarShape(0.5f, 0.22f), c + V2{0, r * 0.03f}, r), Hex(0xE08E00));
    img.Fill(Place(StarShape(0.5f, 0.22f), c, r), Hex(0xFFF1B0));
    // The normal points down and to the right, so the part kept is the upper left stretch of the
    // ring, as a glint.
    img.Fill(Intersect(Ring(c, r * 0.88f, r * 0.05f), HalfPlane(c + V2{-r * 0.3f, -r * 0.3f}, {1, 1})), WithAlpha(kWhite, 0.6f));
}

// A box-figure runner in mid-stride, facing right, in the skin's colour with a white number bib.
void Runner(Image& img, Rgba body, Rgba trim) {
    const V2 c = img.Centre();
    const float s = img.Width() * 0.46f;
    // Turns figure coordinates into pixels about the image's centre. At 256 pixels `s` is 117.8,
    // so P(0.11, -0.6), the head's centre, lands near (141, 57). Lengths such as `limb` have to be
    // multiplied by `s` separately.
    auto P = [&](float x, float y) { return c + V2{x, y} * s; };
    const float limb = 0.09f * s;
    const Rgba back = Shade(body, 0.68f), skin = Hex(0xF2C29B), backSkin = Shade(skin, 0.8f);
    // The shadow on the ground comes first, so the feet are drawn over it.
    img.Fill(Ellipse(P(0, 0.86f), V2{0.5f, 0.07f} * s), Rgba{0, 0, 0, 0.22f}, s * 0.05f);
    // far limbs first, in a darker shade
    img.Fill(Union({Capsule(P(0.02f, -0.33f), P(-0.24f, -0.16f), limb), Capsule(P(-0.24f, -0.16f), P(-0.38f, 0.04f), limb)}), back);
    img.Fill(Circle(P(-0.4f, 0.07f), limb * 1.05f), backSkin);
    img.Fill(Union({Capsule(P(-0.04f, 0.12f), P(-0.2f, 0.44f), limb * 1.15f), Capsule(P(-0.2f, 0.44f), P(-0.52f, 0.62f), limb * 1.1f)}), back);
    img.Fill(RoundRect(P(-0.58f, 0.66f), V2{0.1f, 0.06f} * s, 0.04f * s), Shade(trim, 0.7f));
    // torso and head
    const Sdf torso = Rotate(RoundRect(P(0.0f, -0.12f), V2{0.19f, 0.28f} * s, 0.07f * s), P(0.0f, -0.12f), 12.f);
    img.Fill(torso, VerticalGradient(c.y - 0.4f * s, Shade(body, 1.12f), c.y + 0.2f * s, Shade(body, 0.9f)));
    img.Fill(Rotate(RoundRect(P(0.03f, -0.12f), V2{0.1f, 0.1f} * s, 0.03f * s), P(0.03f, -0.12f), 12.f), WithAlpha(kWhite, 0.92f));
    img.Fill(Rotate(RoundRect(P(0.11f, -0.6f), V2{0.16f, 0.16f} * s, 0.07f * s), P(0.11f, -0.6f), 8.f), skin);
    // This repeats the head's exact shape and keeps the part above y = -0.66, so the cap follows
    // the head's outline. A change to the head's position, size or tilt has to be made here as
    // well.
    img.Fill(Intersect(Rotate(RoundRect(P(0.11f, -0.6f), V2{0.16f, 0.16f} * s, 0.07f * s), P(0.11f, -0.6f), 8.f),
                       HalfPlane(P(0, -0.66f), {0, -1})),
             trim);  // hair or cap in the trim colour
    img.Fill(Circle(P(0.2f, -0.58f), 0.025f * s), kInk);
    // near limbs
    img.Fill(Union({Capsule(P(-0.02f, 0.12f), P(0.28f, 0.26f), limb * 1.15f), Capsule(P(0.28f, 0.26f), P(0.22f, 0.64f), limb * 1.1f)}), body);
    img.Fill(RoundRect(P(0.3f, 0.68f), V2{0.12f, 0.06f} * s, 0.04f * s), trim);
    img.Fill(Union({Capsule(P(0.06f, -0.32f), P(0.3f, -0.12f), limb), Capsule(P(0.3f, -0.12f), P(0.48f, -0.34f), limb)}), Shade(body, 1.08f));
    img.Fill(Circle(P(0.5f, -0.37f), limb * 1.05f), skin);
}

void Panel(Image& img, Rgba face, Rgba border, float radius) {
    // The margins are fixed in pixels and do not grow with the image. The panel keeps 10 pixels
    // free at the top and sides and 16 at the bottom, where the shadow falls 6 lower.
    const V2 half = img.Centre() - V2{10, 10};
    const Sdf s = RoundRect(img.Centre() - V2{0, 3}, half - V2{0, 3}, radius);
    img.Shadow(s, {0, 6}, 12, 0.35f);
    img.Fill(s, border);
    // Shrinking the shape by 8 leaves an 8 pixel border of the colour beneath it.
    img.Fill(Grow(s, -8), VerticalGradient(0, Shade(face, 1.06f), float(img.Height()), Shade(face, 0.94f)));
}

// Track for a fill: dark, rounded, with an inner shadow at the top.
void Track(Image& img) {
    const V2 c = img.Centre(), half = c - V2{2, 2};
    const Sdf s = RoundRect(c, half, half.y);
    img.Fill(s, WithAlpha(kInk, 0.85f));
    // Taking away a copy moved down by a quarter of the half height leaves a dark sliver along the
    // top. On the 64 pixel high bar, half.y is 30 and the copy moves 7.5 pixels; the shrink by 3
    // keeps the sliver off the rim.
    img.Fill(Intersect(Grow(s, -3), Subtract(s, Move(s, {0, half.y * 0.25f}))), Rgba{0, 0, 0, 0.35f});
    img.Fill(Outline(s, 1.5f), WithAlpha(kWhite, 0.25f));
}

// The game's own icon (window, desktop menu): a rounded tile split into the board's green and red
// halves, with a runner in mid-stride over the split. Drawn from shapes, so every size is sharp.
void AppIcon(Image& img) {
    const float size = float(img.Width());
    const V2 c = img.Centre();
    const float half = size * 0.46f, radius = size * 0.2f;
    const Sdf tile = RoundRect(c, {half, half}, radius);
    img.Shadow(tile, {0, size * 0.015f}, size * 0.03f, 0.35f);
    // A half plane keeps the side its normal points away from: (1, 0) keeps the left half for
    // green, and (-1, 0) below keeps the right half for red.
    img.Fill(Intersect(tile, HalfPlane(c, {1, 0})), VerticalGradient(c.y - half, Shade(kGreen, 1.15f), c.y + half, Shade(kGreen, 0.85f)));
    img.Fill(Intersect(tile, HalfPlane(c, {-1, 0})), VerticalGradient(c.y - half, Shade(kRed, 1.1f), c.y + half, Shade(kRed, 0.85f)));
    img.Fill(Outline(tile, size * 0.012f), WithAlpha(kWhite, 0.35f));
    Runner(img, kBlue, kWhite);
}

// The sizes a desktop asks for in its icon theme (hicolor/NxN/apps); 192 and 512 are also the
// ones a phone asks of a web page for its home screen (web/icons, copied from here).
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 192, 256, 512};

// ---- the sprite list -------------------------------------------------------------------------

std::vector<Sprite> AllSprites() {
    // Builds a list of names, sizes and paint functions without drawing anything. The functions
    // run after this one has returned, so they must hold copies of the local values they use, not
    // references.
    std::vector<Sprite> list;
    // The name is the output file's name, so each entry needs its own.
    auto add = [&](std::string name, int w, int h, Draw d) { list.push_back({std::move(name), w, h, std::move(d)}); };

    // buttons
    add("button_play.png", 320, 320, [](Image& i) { RoundButton(i, kGreen, Move(PlayIcon(), {0.08f, 0})); });
    add("button_retry.png", 256, 256, [](Image& i) { RoundButton(i, kOrange, RetryIcon()); });
    add("button_replay.png", 256, 256, [](Image& i) { RoundButton(i, kPurple, ReplayIcon()); });
    // The shift is in icon units and is applied before RoundButton scales the icon. One unit is
    // about 65 pixels on a 256 pixel button, so 0.06 moves the chevron by about 4.
    add("button_continue.png", 256, 256, [](Image& i) { RoundButton(i, kGreen, Move(ChevronIcon(true), {0.06f, 0})); });
    add("button_skip.png", 256, 256, [](Image& i) { RoundButton(i, kBlue, Move(SkipIcon(), {0.03f, 0})); });
    add("button_pause.png", 256, 256, [](Image& i) { RoundButton(i, kGrey, PauseIcon()); });
    add("button_shop.png", 256, 256, [](Image& i) { RoundButton(i, kYellow, CartIcon()); });
    add("button_home.png", 256, 256, [](Image& i) { RoundButton(i, kBlue, HomeIcon()); });
    add("button_settings.png", 192, 192, [](Image& i) { RoundButton(i, kGrey, GearIcon()); });
    add("button_close.png", 128, 128, [](Image& i) { RoundButton(i, kRed, CloseIcon()); });
    add("button_wide_green.png", 512, 192, [](Image& i) { PillButton(i, kGreen); });
    add("button_wide_orange.png", 512, 192, [](Image& i) { PillButton(i, kOrange); });
    add("button_wide_blue.png", 512, 192, [](Image& i) { PillButton(i, kBlue); });
    add("button_wide_grey.png", 512, 192, [](Image& i) { PillButton(i, kGrey); });

    // white icons
    struct NamedIcon { const char* name; Sdf (*icon)(); };
    // The first element spells out its type so that the list's type can be deduced; the others may
    // then use bare braces. Each paint function copies the icon's function pointer, because the
    // list is gone by the time the icon is drawn.
    for (const NamedIcon& n : {NamedIcon{"icon_play.png", PlayIcon}, {"icon_retry.png", RetryIcon}, {"icon_replay.png", ReplayIcon},
                               {"icon_skip.png", SkipIcon}, {"icon_close.png", CloseIcon}, {"icon_check.png", CheckIcon},
                               {"icon_sound_on.png", SoundOnIcon}, {"icon_sound_off.png", SoundOffIcon},
                               {"icon_vibration_on.png", VibrationOnIcon}, {"icon_vibration_off.png", VibrationOffIcon},
                               {"icon_lock.png", LockIcon}, {"icon_unlock.png", UnlockIcon}, {"icon_gear.png", GearIcon},
                               {"icon_cart.png", CartIcon}, {"icon_bolt.png", BoltIcon}, {"icon_star.png", StarIcon},
                               {"icon_home.png", HomeIcon}, {"icon_hand.png", HandIcon}})
        add(n.name, 128, 128, [f = n.icon](Image& i) { WhiteIcon(i, f(), 56.f); });
    // The chevrons stand outside the table because ChevronIcon takes an argument and does not fit
    // its plain function pointer.
    add("icon_chevron_left.png", 128, 128, [](Image& i) { WhiteIcon(i, ChevronIcon(false), 56.f); });
    add("icon_chevron_right.png", 128, 128, [](Image& i) { WhiteIcon(i, ChevronIcon(true), 56.f); });

    // coins and rewards
    add("coin.png", 128, 128, [](Image& i) { Coin(i); });
    add("coin_large.png", 256, 256, [](Image& i) { Coin(i); });
    add("rays.png", 512, 512, [](Image& i) {
        const V2 c = i.Centre();
        std::vector<Sdf> rays;
        // Twelve wedges 30 degrees apart. Each is 48 pixels to either side at a distance of 250,
        // about 22 degrees wide, so roughly 8 degrees stay clear between neighbours.
        for (int k = 0; k < 12; ++k)
            rays.push_back(Rotate(Polygon({c, c + V2{-48, -250}, c + V2{48, -250}}), c, k * 30.f));
        // The circle rounds off the wedges' straight outer ends, and the gradient fades them to
        // nothing at the same radius of 250, so no hard rim shows.
        i.Fill(Intersect(Union(rays), Circle(c, 250)), RadialGradient(c, 250, WithAlpha(kWhite, 0.9f), WithAlpha(kWhite, 0.f)));
        i.Fill(Circle(c, 120), RadialGradient(c, 120, WithAlpha(kWhite, 0.7f), WithAlpha(kWhite, 0.f)), 120);
    });
    add("star.png", 256, 256, [](Image& i) {
        const Sdf s = Place(StarIcon(), i.Centre(), 112);
        i.Shadow(s, {0, 6}, 10, 0.3f);
        i.Fill(Move(s, {0, 6}), Hex(0xD58A00));
        i.Fill(s, VerticalGradient(20, Hex(0xFFE27A), 236, Hex(0xF5A800)));
        i.Fill(Grow(s, -14), WithAlpha(kWhite, 0.22f));
    });

    // the light board and the countdown clock
    add("board_light.png", 512, 512, [](Image& i) {
        const V2 c = i.Centre();
        // The face drawn next has a radius of 226, which leaves a grey rim 24 pixels wide.
        i.Fill(Circle(c, 250), Hex(0xC8C8C8));
        // The gradient's centre is moved up and to the left, so the disc looks lit from there. Its
        // radius of 300 reaches about as far as the opposite edge, 304 pixels away.
        i.Fill(Circle(c, 226), RadialGradient(c + V2{-50, -60}, 300, kWhite, Hex(0xDADADA)));
        i.Fill(Ellipse(c + V2{-60, -100}, {110, 60}), WithAlpha(kWhite, 0.55f), 30);
    });
    add("board_glow.png", 512, 512, [](Image& i) {
        i.Fill(Circle(i.Centre(), 250), RadialGradient(i.Centre(), 250, WithAlpha(kWhite, 0.85f), WithAlpha(kWhite, 0.f)), 8);
    });
    add("board_panel.png", 1024, 384, [](Image& i) { Panel(i, Hex(0x1E2630), Hex(0x0E1217), 56); });
    // The play screen's light indicator: a green disc with a running figure while the board reads
    // green, a red octagon with a raised hand while it reads red (the shapes tell them apart
    // without the colours), and the red tint along the screen's edges during red.
    add("signal_go.png", 256, 256, [](Image& i) {
        const V2 c = i.Centre();
        const Sdf disc = Circle(c, 118);
        i.Shadow(disc, {0, 6}, 10, 0.35f);
        i.Fill(disc, VerticalGradient(8, Shade(kGreen, 1.1f), 248, Shade(kGreen, 0.8f)));
        // The band covers radii 102 to 114, inside the disc's 118, so a green edge stays visible
        // around it.
        i.Fill(Ring(c, 108, 6), WithAlpha(kWhite, 0.85f));
        i.Fill(Place(RunningFigureIcon(), c, 78), kWhite);
    });
    add("signal_stop.png", 256, 256, [](Image& i) {
        const V2 c = i.Centre();
        // 120 is the distance to the corners; the flat sides lie about 111 pixels from the centre.
        const Sdf octagon = Place(OctagonShape(1.f), c, 120);
        i.Shadow(octagon, {0, 6}, 10, 0.35f);
        i.Fill(octagon, VerticalGradient(8, Shade(kRed, 1.1f), 248, Shade(kRed, 0.78f)));
        // The band's centre line runs 10 pixels inside the octagon's edge and is 5 wide to each
        // side, so it covers 5 to 15 pixels in.
        i.Fill(Outline(Grow(octagon, -10), 5), WithAlpha(kWhite, 0.85f));
        i.Fill(Place(RaisedHandIcon(), c, 80), kWhite);
    });
    add("edge_red.png", 144, 256, [](Image& i) {
        // Opaque-ish at the border, clear inside a band of 18 pixels (about 135 canvas units when
        // stretched over the 1080 x 1920 screen, the same on every side).
        const float w = float(i.Width()), h = float(i.Height());
        // The half size is the full image size, so the shape's edges fall well outside the picture
        // and the paint function alone decides each pixel's alpha.
        i.Fill(RoundRect(i.Centre(), {w, h}, 0), [w, h](V2 p) {
            // The distance to the nearest of the four sides, as a share of the 18 pixel band.
            const float d = std::min(std::min(p.x, w - p.x), std::min(p.y, h - p.y)) / 18.f;
            const float k = 1.f - std::clamp(d, 0.f, 1.f);
            // The square makes the tint fall off quickly. At the very border alpha is 0.75; 9
            // pixels in, k is 0.5 and alpha about 0.19; from 18 pixels on it is 0.
            return WithAlpha(Hex(0xFF1E1E), 0.75f * k * k);
        });
    });
    add("fill_radial.png", 256, 256, [](Image& i) { i.Fill(Circle(i.Centre(), 124), kWhite); });
    // The ring's outer edge, 108 + 16, equals the 124 radius of fill_radial.png.
    add("fill_ring.png", 256, 256, [](Image& i) { i.Fill(Ring(i.Centre(), 108, 16), kWhite); });
    // The countdown clock's stopwatch: a white ring with its crown and two hands, on the plate.
    add("clock_back.png", 256, 256, [](Image& i) {
        // The watch sits 14 pixels low to make room for its crown. The ring's bottom is then at y
        // = 248 and the crown's top at y = 12, both inside the image.
        const V2 c = i.Centre() + V2{0, 14};
        const Sdf watch = Union({Ring(c, 92, 14), RoundRect(c + V2{0, -118}, {22, 12}, 6),
                                 Capsule(c + V2{0, -104}, c + V2{0, -96}, 8),
                                 Capsule(c, c + V2{0, -62}, 9), Capsule(c, c + V2{40, 22}, 9)});
        i.Shadow(watch, {0, 3}, 5, 0.3f);
        i.Fill(watch, kWhite);
    });
    // What the clock sits on: opaque and dark, so the white digits (about 16:1) and the red
    // warning digits (about 6:1) read over any ground.
    add("clock_plate.png", 512, 192, [](Image& i) {
        const V2 c = i.Centre(), half = c - V2{6, 6};
        const Sdf plate = RoundRect(c, half, 40);
        i.Fill(plate, Hex(0x121820));
        i.Fill(Outline(Grow(plate, -4), 2), WithAlpha(kWhite, 0.18f));
    });
    // The same outline as the bar_back.png shape, whose half size on this image is also 254 x 30
    // with round ends, so a full bar covers its track exactly.
    add("fill_bar.png", 512, 64, [](Image& i) { i.Fill(RoundRect(i.Centre(), {254, 30}, 30), kWhite); });
    add("bar_back.png", 512, 64, [](Image& i) { Track(i); });
    add("energy.png", 128, 128, [](Image& i) {
        const V2 c = i.Centre();
        i.Shadow(Circle(c, 58), {0, 4}, 8, 0.3f);
        i.Fill(Circle(c, 58), VerticalGradient(0, Hex(0x4FB4FF), 128, Hex(0x1F6FD0)));
        i.Fill(Ring(c, 54, 4), WithAlpha(kWhite, 0.5f));
        const Sdf bolt = Place(BoltIcon(), c, 40);
        i.Shadow(bolt, {0, 3}, 5, 0.3f);
        i.Fill(bolt, kYellow);
    });
    add("energy_back.png", 96, 512, [](Image& i) {
        const Sdf s = RoundRect(i.Centre(), {44, 252}, 44);
        i.Fill(s, WithAlpha(kInk, 0.85f));
        i.Fill(Outline(s, 2), WithAlpha(kWhite, 0.3f));
    });
    // Eight pixels smaller on each side than the energy_back.png shape, so the dark backing stays
    // visible as a rim around a full bar.
    add("energy_fill.png", 96, 512, [](Image& i) { i.Fill(RoundRect(i.Centre(), {36, 244}, 36), kWhite); });
    add("progress_marker.png", 96, 96, [](Image& i) {
        const V2 c = i.Centre();
        i.Shadow(Circle(c, 40), {0, 3}, 6, 0.35f);
        i.Fill(Circle(c, 40), kWhite);
        i.Fill(Circle(c, 30), kGreen);
    });
    add("flag_finish.png", 128, 128, [](Image& i) {
        i.Fill(Capsule({26, 14}, {26, 118}, 6), Hex(0xE0E0E0));
        // The cloth is five by four cells of 16 pixels, 80 x 64, starting at (32, 16). The pole is
        // centred on x = 26 with a radius of 6, so its right edge meets the cloth at x = 32.
        const float x0 = 32, y0 = 16, cell = 16;
        i.Fill(RoundRect({x0 + 40, y0 + 32}, {40, 32}, 4), kWhite);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 5; ++k)
                if ((r + k) % 2 == 0) i.Fill(RoundRect({x0 + k * cell + cell / 2, y0 + r * cell + cell / 2}, {cell / 2, cell / 2}, 0), kInk);
    });

    // shop
    const Rgba skins[8] = {Hex(0xFF3D7F), Hex(0xE84545), Hex(0x3B8BEA), Hex(0xFFC21A),
                           Hex(0x9A5CD6), Hex(0xFF8A1F), Hex(0x4A3FD6), Hex(0xF06BB0)};
    // Matched to `skins` by position: entry k trims skin k. Add or reorder entries in both arrays
    // together, and change the count of 8 in the loop with them.
    const Rgba trims[8] = {Hex(0xFFFFFF), Hex(0x2B2B2B), Hex(0xFFD23F), Hex(0x3A2A1A),
                           Hex(0xFFE066), Hex(0x2B4C7E), Hex(0xDCDCFF), Hex(0x6A2C8C)};
    // The two colours are captured by value because the arrays no longer exist when the runner is
    // drawn. The files are skin_0.png to skin_7.png.
    for (int k = 0; k < 8; ++k)
        add("skin_" + std::to_string(k) + ".png", 256, 256, [b = skins[k], t = trims[k]](Image& i) { Runner(i, b, t); });
    add("skin_frame.png", 288, 288, [](Image& i) { Panel(i, Hex(0xF4F7FB), Hex(0xC9D3DE), 36); });
    add("skin_frame_selected.png", 288, 288, [](Image& i) {
        Panel(i, Hex(0xFFF6D8), kGold, 36);
        // The rectangle lies 4 pixels inside the panel's outer edge, with a corner radius of 32
        // against 36 to stay parallel. The band is 3 pixels to each side, so it covers 1 to 7 of
        // the gold border's 8 pixels.
        i.Fill(Outline(RoundRect(i.Centre() - V2{0, 3}, i.Centre() - V2{14, 17}, 32), 3), WithAlpha(kWhite, 0.8f));
    });
    add("badge_lock.png", 128, 128, [](Image& i) {
        const V2 c = i.Centre();
        i.Shadow(Circle(c, 56), {0, 4}, 8, 0.3f);
        i.Fill(Circle(c, 56), WithAlpha(kInk, 0.92f));
        i.Fill(Place(LockIcon(), c, 34), kWhite);
    });
    add("badge_price.png", 256, 96, [](Image& i) {
        const Sdf s = RoundRect({128, 46}, {122, 38}, 38);
        i.Shadow(s, {0, 4}, 8, 0.3f);
        i.Fill(s, WithAlpha(kInk, 0.92f));
        // The coin sits at the left end and stops at x = 74, which leaves the rest of the pill
        // free.
        const V2 c{48, 46};
        i.Fill(Circle(c, 26), VerticalGradient(20, Hex(0xFFE27A), 72, Hex(0xF5A800)));
        i.Fill(Place(StarShape(0.5f, 0.22f), c, 26), Hex(0xFFF1B0));
    });
    // The same pill without the coin, for the marks that stand in the price tag's place.
    add("badge_plain.png", 256, 96, [](Image& i) {
        const Sdf s = RoundRect({128, 46}, {122, 38}, 38);
        i.Shadow(s, {0, 4}, 8, 0.3f);
        i.Fill(s, WithAlpha(kInk, 0.92f));
    });
    add("badge_selected.png", 96, 96, [](Image& i) {
        i.Shadow(Circle(i.Centre(), 42), {0, 3}, 6, 0.3f);
        i.Fill(Circle(i.Centre(), 42), kGreen);
        i.Fill(Place(CheckIcon(), i.Centre(), 28), kWhite);
    });

    // panels, tabs, page indicator, settings
    add("panel.png", 768, 768, [](Image& i) { Panel(i, kWhite, Hex(0xD5DEE8), 64); });
    add("panel_dark.png", 768, 768, [](Image& i) { Panel(i, Hex(0x2A3644), Hex(0x161D25), 64); });
    add("tab.png", 320, 128, [](Image& i) {
        // The second rectangle has square corners and covers the lower part down to the same
        // bottom edge at y = 124. It fills in the rounded bottom corners, so the tab is round at
        // the top and square below. tab_active.png uses the same shape, so swapping the two does
        // not move the outline.
        const Sdf s = Union({RoundRect({160, 70}, {152, 54}, 32), RoundRect({160, 102}, {152, 22}, 0)});
        i.Fill(s, Hex(0xB8C4D0));
        i.Fill(Grow(s, -5), Hex(0xDCE3EA));
    });
    add("tab_active.png", 320, 128, [](Image& i) {
        const Sdf s = Union({RoundRect({160, 70}, {152, 54}, 32), RoundRect({160, 102}, {152, 22}, 0)});
        i.Fill(s, Shade(kOrange, 0.8f));
        i.Fill(Grow(s, -5), VerticalGradient(16, Shade(kOrange, 1.15f), 128, kOrange));
    });
    add("dot.png", 64, 64, [](Image& i) { i.Fill(Circle(i.Centre(), 28), kWhite); });
    add("dot_ring.png", 64, 64, [](Image& i) { i.Fill(Ring(i.Centre(), 25, 4), kWhite); });
    add("settings_item.png", 160, 160, [](Image& i) {
        // The disc is raised 3 pixels and ends at y = 147, which leaves 13 pixels for the shadow
        // below. The settings switches repeat these numbers, so a change here has to be made there
        // too.
        const Sdf s = Circle(i.Centre() - V2{0, 3}, 70);
        i.Shadow(s, {0, 5}, 10, 0.3f);
        i.Fill(s, VerticalGradient(0, Hex(0x5A6B7E), 160, Hex(0x3A4757)));
        i.Fill(Outline(s, 2), WithAlpha(kWhite, 0.3f));
    });

    // The settings menu's switches: each white icon on the round backing of settings_item.png.
    struct SettingsIcon { const char* name; Sdf (*icon)(); };
    for (const SettingsIcon& n : {SettingsIcon{"settings_sound_on.png", SoundOnIcon}, {"settings_sound_off.png", SoundOffIcon},
                                  {"settings_vibration_on.png", VibrationOnIcon},
                                  {"settings_vibration_off.png", VibrationOffIcon},
                                  {"settings_ghost_on.png", GhostOnIcon}, {"settings_ghost_off.png", GhostOffIcon}})
        add(n.name, 160, 160, [f = n.icon](Image& i) {
            const Sdf s = Circle(i.Centre() - V2{0, 3}, 70);
            i.Shadow(s, {0, 5}, 10, 0.3f);
            i.Fill(s, VerticalGradient(0, Hex(0x5A6B7E), 160, Hex(0x3A4757)));
            i.Fill(Outline(s, 2), WithAlpha(kWhite, 0.3f));
            // One icon unit equals the disc's radius of 70 pixels, and the icon takes the disc's
            // raised centre rather than the image's.
            i.Fill(Place(f(), i.Centre() - V2{0, 3}, 70), kWhite);
        });

    // level progress bar holders
    add("holder_lock.png", 128, 128, [](Image& i) {
        const V2 c = i.Centre();
        i.Shadow(Circle(c, 54), {0, 4}, 8, 0.3f);
        i.Fill(Circle(c, 54), Hex(0x5F6C7A));
        // A disc 8 pixels smaller turns the one beneath it into a rim. The three holders share the
        // radii 54 and 46, so they can replace each other without a jump in size.
        i.Fill(Circle(c, 46), Hex(0x7D8A98));
        i.Fill(Place(LockIcon(), c, 34), Hex(0xDDE3E9));
    });
    add("holder_unlock.png", 128, 128, [](Image& i) {
        const V2 c = i.Centre();
        i.Shadow(Circle(c, 54), {0, 4}, 8, 0.3f);
        i.Fill(Circle(c, 54), Shade(kGreen, 0.75f));
        i.Fill(Circle(c, 46), VerticalGradient(18, Shade(kGreen, 1.15f), 110, kGreen));
        i.Fill(Place(CheckIcon(), c, 30), kWhite);
    });
    add("holder_current.png", 128, 128, [](Image& i) {
        const V2 c = i.Centre();
        i.Shadow(Circle(c, 54), {0, 4}, 8, 0.3f);
        i.Fill(Circle(c, 54), Shade(kGold, 0.8f));
        i.Fill(Circle(c, 46), VerticalGradient(18, Hex(0xFFE27A), 110, kGold));
        i.Fill(Place(StarIcon(), c, 30), kWhite);
    });

    // loading and hints
    add("spinner.png", 256, 256, [](Image& i) {
        const V2 c = i.Centre();
        i.Fill(Ring(c, 100, 14), WithAlpha(kWhite, 0.2f));
        // The bright arc starts at the top and runs 120 degrees clockwise, a third of the faint
        // ring beneath it. Radius and width match, so it covers the ring exactly.
        i.Fill(Arc(c, 100, 14, -90.f, 30.f), kWhite);
    });
    add("tap.png", 256, 256, [](Image& i) {
        const V2 c = i.Centre();
        // Alpha rises towards the centre, 0.35 then 0.6 then 0.9, and the radii leave clear gaps
        // between the two rings and the dot.
        i.Fill(Ring(c, 110, 6), WithAlpha(kWhite, 0.35f));
        i.Fill(Ring(c, 76, 8), WithAlpha(kWhite, 0.6f));
        i.Fill(Circle(c, 40), WithAlpha(kWhite, 0.9f));
    });
    // The shape is twice the image's size, so its softened edges fall outside and all pixels come
    // out fully opaque.
    add("white.png", 8, 8, [](Image& i) { i.Fill(RoundRect(i.Centre(), {8, 8}, 0), kWhite); });
    add("icon_app.png", 256, 256, AppIcon);  // the window's icon
    add("shadow.png", 128, 128, [](Image& i) {
        i.Fill(Circle(i.Centre(), 60), RadialGradient(i.Centre(), 60, Rgba{0, 0, 0, 0.6f}, Rgba{0, 0, 0, 0}), 4);
    });
    return list;
}

}  // namespace

// Starts from a new image for each file, so nothing carries over from one sprite to the next.
// WritePng throws on failure; RunGenerator, which calls this through its lambda, reports that and
// ends the run with 1.
void Write(const std::filesystem::path& file, int width, int height, const Draw& draw) {
    Image img(width, height);
    draw(img);
    WritePng(file.string(), width, height, img.ToRgba8());
}

int main(int argc, char** argv) {
    // `sg_spritegen --icons DIR` writes the game's icon for a desktop's icon theme instead:
    // DIR/NxN/apps/stopgo.png at every size a theme asks for.
    if (argc == 3 && std::string(argv[1]) == "--icons") {
        // RunGenerator accepts a program name and one folder, so the option is dropped and DIR
        // moves into its place. argv[0] stays first because the usage line prints it.
        char* args[] = {argv[0], argv[2]};
        return RunGenerator(2, args, "sg_spritegen", [](const std::filesystem::path& out) {
            for (int size : kIconSizes) {
                const std::filesystem::path dir = out / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
                // RunGenerator has created just DIR itself, so the folders below it, such as
                // 48x48/apps, are made here. Folders that already exist are no error.
                std::filesystem::create_directories(dir);
                Write(dir / "stopgo.png", size, size, AppIcon);
            }
        });
    }
    return RunGenerator(argc, argv, "sg_spritegen", [](const std::filesystem::path& out) {
        for (const Sprite& s : AllSprites()) Write(out / s.name, s.width, s.height, s.draw);
    });
}
