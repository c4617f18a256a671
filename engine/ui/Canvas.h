#pragma once
// The UI's screen space: the window's size, screen canvases scaled from a portrait reference
// resolution, and layout rectangles. Nothing here draws: the renderer reads these components.
//
// Screen space: pixels, origin at the bottom left, y up. A root canvas places its own transform at
// the centre of the screen, scaled by its scale factor, so the world position of any UI object is
// its position on screen in pixels, and local positions under the canvas are in reference pixels.
// Drawing order is hierarchy order (parents before children, siblings in order): the element drawn
// last is on top and is the first one hit.
#include <array>
#include <cstdint>
#include <limits>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace Platform {

// The window's size in pixels (headless: 540 x 960). The window backend keeps it current. Each
// engine has its own, starting from the size set while no engine was current (the default until
// then); a size set while an engine is current is that engine's alone.
struct Screen {
    static int Width();
    static int Height();
    static void SetSize(int width, int height);
    // Pixels per point: how many of the screen's pixels make one of the system's points (a
    // browser's CSS pixel, a desktop's window unit); 1 unless the display is high density. Sizes a
    // finger presses are judged in points.
    static float PixelsPerPoint();
    static void SetPixelsPerPoint(float ratio);
    // Bumped on every size change, so that layouts know when to refresh.
    static uint32_t Version();
};

// An axis-aligned rectangle: x, y is the bottom-left corner.
struct Rect {
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
    Vec2 Min() const { return {x, y}; }
    Vec2 Max() const { return {x + width, y + height}; }
    Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vec2 Size() const { return {width, height}; }
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// How a canvas scales its reference resolution to the screen: by a blend of the width's and the
// height's ratios (`matchWidthOrHeight`), or by the smaller of the two (Expand), which keeps the
// whole reference rectangle on screen at any aspect ratio, the margin on the longer side.
enum class ScreenMatchMode { MatchWidthOrHeight, Expand };

// A screen-space canvas: the root of a UI tree. It scales a reference resolution to the screen by
// `screenMatchMode`, matching width and height by `matchWidthOrHeight` (0 width, 1 height,
// between: a log blend). Canvases with a higher sorting order are drawn over (and hit before) the
// others.
class Canvas : public Component {
public:
    Vec2 referenceResolution{1080.f, 1920.f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.5f;
    int sortingOrder = 0;

    float ScaleFactor() const;
    // The canvas rectangle in its own local space (reference pixels, centred on its position).
    Rect LocalRect() const;
    // A root canvas puts its transform at the screen centre at its scale factor; a canvas under
    // another canvas is laid out by its own layout rectangle instead.
    void Place();
    bool IsRootCanvas() const;

    void Awake() override { Place(); }
    void OnEnable() override;
    void OnDisable() override;

    // Changed whenever a canvas of the current engine is enabled or disabled, for hit testing's
    // canvas list.
    static uint32_t ListVersion();
};

// A layout rectangle on a UI object. Its size comes from the anchors on the parent's rectangle plus
// `sizeDelta`; its pivot sits at `AnchoredPosition()` from the anchors' reference point. The
// object's transform stays the truth for position (tweens and game code move it directly); a change
// of the parent's rectangle (a new screen size) moves the object with its anchors.
class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100.f, 100.f};

    Vec2 AnchoredPosition() const;
    void AnchoredPosition(Vec2 p);
    // The size of the rectangle in local units.
    Vec2 Size() const;
    // The rectangle in the object's local space (the pivot at the origin).
    Rect LocalRect() const;
    // The four corners on screen (bottom left, top left, top right, bottom right).
    std::array<Vec3, 4> WorldCorners() const;
    // The screen rectangle bounding the corners.
    Rect ScreenRect() const;
    // Whether a screen point lies inside the rectangle (rotation and scale included).
    bool ContainsScreenPoint(Vec2 p) const;

    // Applies the authored anchored position and follows moves of the parent's rectangle.
    void Sync() const;
    void Awake() override { Sync(); }

private:
    friend void RegisterUIComponents();
    Vec2 AnchorReference() const;  // in the parent's local space
    // The anchored position read from scene data, applied at the first Sync (NaN: none pending)
    // unless the object was moved since it was read (a copy placed at a position, or re-parented
    // keeping its world position).
    mutable Vec2 m_authoredAnchored{std::numeric_limits<float>::quiet_NaN()};
    Vec3 m_localAtRead{0.f};
    mutable Vec2 m_lastReference{0.f};
    mutable bool m_hasReference = false;
};

// Whether a screen point lies inside `local`, a rectangle in the transform's local space (rotation
// and scale included); a transform scaled to nothing holds no point.
bool ScreenPointInRect(const Transform& t, const Rect& local, Vec2 p);

}  // namespace Platform
