/*
 * Turns the window's pixel size into a scale and pose for root canvases, and resolves anchored
 * rectangles beneath them. Layout is pulled on demand: asking an element for its corners or
 * position runs Sync, which first asks the parent for its rectangle, and so on up to the root
 * canvas, which places itself. Size and LocalRect do not move the element they are asked about,
 * though finding the parent's rectangle can move its ancestors. Screen values and the canvas list
 * version live in the current RenderState.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/render/internal/RenderState.h"

namespace Platform {

// ---- screen ---------------------------------------------------------------------------------------

int Screen::Width() { return RenderState::Current().screenWidth; }
int Screen::Height() { return RenderState::Current().screenHeight; }
uint32_t Screen::Version() { return RenderState::Current().screenVersion; }
float Screen::PixelsPerPoint() { return RenderState::Current().pixelsPerPoint; }
void Screen::SetPixelsPerPoint(float ratio) {
    if (!(ratio > 0.f)) ratio = 1.f;  // a window not yet sized, or a broken report
    RenderState::Current().pixelsPerPoint = ratio;
}
void Screen::SetSize(int width, int height) {
    RenderState& s = RenderState::Current();
    // At least one pixel each way keeps the ratios in ScaleFactor above zero, so their logarithms
    // and the divisions by the scale stay finite.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == s.screenWidth && height == s.screenHeight) return;
    s.screenWidth = width;
    s.screenHeight = height;
    s.screenVersion = RenderState::NextStamp();
}

// ---- canvas -------------------------------------------------------------------------------------------

uint32_t Canvas::ListVersion() { return RenderState::Current().canvasListVersion; }
void Canvas::OnEnable() {
    RenderState& r = RenderState::Current();
    r.canvasListVersion = RenderState::NextStamp();
    r.draws.Join(r.draws.canvases, this);
}
void Canvas::OnDisable() {
    RenderState& r = RenderState::Current();
    r.canvasListVersion = RenderState::NextStamp();
    r.draws.Leave(r.draws.canvases, this);
}

float Canvas::ScaleFactor() const {
    const float w = static_cast<float>(Screen::Width()) / std::max(referenceResolution.x, 1.f);
    const float h = static_cast<float>(Screen::Height()) / std::max(referenceResolution.y, 1.f);
    if (screenMatchMode == ScreenMatchMode::Expand) return std::min(w, h);
    // At a blend of 0.5, ratios 2 and 0.5 have logarithms 1 and -1, which meet at 0 and give scale
    // 1; a plain average would give 1.25.
    const float m = Math::Clamp01(matchWidthOrHeight);
    // Blending in log space keeps a screen twice as wide and half as tall at the same scale.
    return std::exp2(Math::Lerp(std::log2(w), std::log2(h), m));
}

Rect Canvas::LocalRect() const {
    // A 540 x 960 screen with a 1080 x 1920 reference has scale 0.5, so the rectangle is 1080 x
    // 1920 with its corner at (-540, -960).
    const float s = ScaleFactor();
    const Vec2 size(static_cast<float>(Screen::Width()) / s, static_cast<float>(Screen::Height()) / s);
    return {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
}

bool Canvas::IsRootCanvas() const {
    for (GameObject* o = transform().ParentObject(); o; o = o->transform().ParentObject())
        if (o->GetComponent<Canvas>()) return false;
    return true;
}

void Canvas::Place() {
    if (!IsRootCanvas()) return;
    Transform& t = transform();
    const float s = ScaleFactor();
    const Vec3 centre(Screen::Width() * 0.5f, Screen::Height() * 0.5f, 0.f);
    if (t.Parent() == nullptr) {
        if (t.LocalPosition() != centre) t.LocalPosition(centre);
        if (t.LocalScale() != Vec3(s)) t.LocalScale(Vec3(s));
        if (t.LocalRotation() != Quat(1.f, 0.f, 0.f, 0.f)) t.LocalRotation(Quat(1.f, 0.f, 0.f, 0.f));
    } else {
        // Under a plain object (a manager holding its pages): the same pose in world terms.
        if (glm::length(t.Position() - centre) > 1e-4f) t.Position(centre);
        const Vec3 parentScale = t.Parent()->LossyScale();
        // Dividing by the parent's scale cancels it: scale 0.5 under a parent of scale 2 needs a
        // local 0.25. A collapsed parent axis gives 0 instead of infinity.
        auto inv = [](float v) { return std::abs(v) < 1e-12f ? 0.f : 1.f / v; };
        const Vec3 local = Vec3(s) * Vec3(inv(parentScale.x), inv(parentScale.y), inv(parentScale.z));
        if (t.LocalScale() != local) t.LocalScale(local);
        t.Rotation(Quat(1.f, 0.f, 0.f, 0.f));
    }
}

// ---- layout rectangles ----------------------------------------------------------------------------

namespace {
// The rectangle children of `o` are laid out in, in o's local space; false when o is not UI.
bool LayoutRectOf(const GameObject& o, Rect& out) {
    // Tested before the RectTransform, because an object may carry both and a root canvas takes
    // its rectangle from the screen, not from anchors.
    if (Canvas* c = o.GetComponent<Canvas>(); c && c->IsRootCanvas()) {
        c->Place();
        out = c->LocalRect();
        return true;
    }
    if (RectTransform* rt = o.GetComponent<RectTransform>()) {
        rt->Sync();
        out = rt->LocalRect();
        return true;
    }
    if (Canvas* c = o.GetComponent<Canvas>()) {
        out = c->LocalRect();
        return true;
    }
    return false;
}

Canvas* OwnRootCanvas(const GameObject& o) {
    Canvas* c = o.GetComponent<Canvas>();
    return c && c->IsRootCanvas() ? c : nullptr;
}
}  // namespace

Vec2 RectTransform::AnchorReference() const {
    Rect p;
    GameObject* parent = transform().ParentObject();
    if (!parent || !LayoutRectOf(*parent, p)) return Vec2(0.f);
    // On a parent rectangle from (-540, -960) to (540, 960), both anchors at (0, 1) give (-540,
    // 960), the top left; when the anchors differ, the pivot picks the point between them.
    const Vec2 aMin = p.Min() + anchorMin * p.Size();
    const Vec2 aMax = p.Min() + anchorMax * p.Size();
    return aMin + (aMax - aMin) * pivot;
}

Vec2 RectTransform::Size() const {
    if (Canvas* c = OwnRootCanvas(gameObject())) return c->LocalRect().Size();
    Rect p;
    GameObject* parent = transform().ParentObject();
    if (!parent || !LayoutRectOf(*parent, p)) return sizeDelta;
    // Anchors that coincide leave just sizeDelta; anchors 0 to 1 across a width of 1080 with
    // sizeDelta -40 give 1040.
    return (anchorMax - anchorMin) * p.Size() + sizeDelta;
}

Rect RectTransform::LocalRect() const {
    if (Canvas* c = OwnRootCanvas(gameObject())) return c->LocalRect();
    const Vec2 size = Size();
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::Sync() const {
    if (Canvas* c = OwnRootCanvas(gameObject())) {
        c->Place();
        return;
    }
    const Vec2 ref = AnchorReference();
    Transform& t = transform();
    Vec3 local = t.LocalPosition();
    if (!std::isnan(m_authoredAnchored.x)) {
        if (local == m_localAtRead) {
            local.x = ref.x + m_authoredAnchored.x;
            local.y = ref.y + m_authoredAnchored.y;
            t.LocalPosition(local);
        }
        // Cleared even when the object had moved and the value was skipped, so it cannot override
        // a later position.
        m_authoredAnchored = Vec2(std::numeric_limits<float>::quiet_NaN());
    } else if (m_hasReference && ref != m_lastReference) {
        // Adds the change instead of resetting the position, so moves made by tweens survive: a
        // reference going from 540 to 600 takes an object at 500 to 560.
        local.x += ref.x - m_lastReference.x;
        local.y += ref.y - m_lastReference.y;
        t.LocalPosition(local);
    }
    m_lastReference = ref;
    m_hasReference = true;
}

Vec2 RectTransform::AnchoredPosition() const {
    Sync();
    return Vec2(transform().LocalPosition()) - m_lastReference;
}

void RectTransform::AnchoredPosition(Vec2 p) {
    // Sync first, so that p is measured from the current reference and a later Sync does not shift
    // the object again for an old change.
    Sync();
    Vec3 local = transform().LocalPosition();
    local.x = m_lastReference.x + p.x;
    local.y = m_lastReference.y + p.y;
    transform().LocalPosition(local);
}

std::array<Vec3, 4> RectTransform::WorldCorners() const {
    Sync();
    const Rect r = LocalRect();
    const Transform& t = transform();
    return {t.TransformPoint({r.x, r.y, 0.f}), t.TransformPoint({r.x, r.y + r.height, 0.f}),
            t.TransformPoint({r.x + r.width, r.y + r.height, 0.f}), t.TransformPoint({r.x + r.width, r.y, 0.f})};
}

Rect RectTransform::ScreenRect() const {
    const auto c = WorldCorners();
    Vec2 lo(c[0]), hi(c[0]);
    for (const Vec3& p : c) {
        lo = glm::min(lo, Vec2(p));
        hi = glm::max(hi, Vec2(p));
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool RectTransform::ContainsScreenPoint(Vec2 p) const {
    Sync();
    // Tests in local space, so a rotated element is hit by its true outline, not by the larger box
    // of ScreenRect.
    return ScreenPointInRect(transform(), LocalRect(), p);
}

bool ScreenPointInRect(const Transform& t, const Rect& local, Vec2 p) {
    const Vec3 scale = t.LossyScale();
    // A collapsed element (scaled to nothing) takes no hits.
    if (std::abs(scale.x) < 1e-6f || std::abs(scale.y) < 1e-6f) return false;
    const Vec3 at = t.InverseTransformPoint(Vec3(p.x, p.y, t.Position().z));
    return local.Contains(Vec2(at));
}

}  // namespace Platform
