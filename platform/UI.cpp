/*
 * Implements the screen-space UI: canvas scaling, anchored rectangles, pointer and key delivery,
 * buttons and toggles, and the registration of their fields. Layout is pulled rather than pushed:
 * asking a RectTransform for its geometry walks up to the root canvas, which is placed first, and
 * each rectangle on the way is synced against its parent. A pointer event is raycast through the
 * canvases from the topmost down, updates the hover chain, and then goes to handlers found from
 * the object hit. Toggles and their groups keep each other consistent through Toggle::Set and
 * ToggleGroup::NotifyToggleOn, which call each other.
 */
#include "platform/UI.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneData.h"

namespace Platform {

// ---- screen ---------------------------------------------------------------------------------------

namespace {
// SetSize keeps both sides at 1 or more, so Canvas::ScaleFactor has a positive ratio to take the
// logarithm of.
int g_screenWidth = 540;
int g_screenHeight = 960;
uint32_t g_screenVersion = 1;
// Bumped when a canvas is enabled or disabled; EventSystem::RefreshCanvases compares it with its
// own copy to tell when its cached list is stale.
uint32_t g_canvasListVersion = 1;

// Null at the top of the hierarchy, which is what ends the upward walks below.
GameObject* ParentObject(const GameObject& o) {
    Transform* p = o.transform().Parent();
    return p ? &p->gameObject() : nullptr;
}
}  // namespace

int Screen::Width() { return g_screenWidth; }
int Screen::Height() { return g_screenHeight; }
uint32_t Screen::Version() { return g_screenVersion; }
void Screen::SetSize(int width, int height) {
    // Clamped before the comparison, so asking for 0 x 0 twice counts as one change to 1 x 1 and
    // raises the version once.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == g_screenWidth && height == g_screenHeight) return;
    g_screenWidth = width;
    g_screenHeight = height;
    ++g_screenVersion;
}

// ---- sprites --------------------------------------------------------------------

void FieldTraits<Sprite>::Read(Sprite& v, const FieldValue& j, const ReadContext&) {
    std::string path;
    if (!FieldRead::AssetPath(path, j, "a sprite path text or null")) {
        v = Sprite();
        return;
    }
    // Checked only against a folder on disk: in-memory libraries of tests carry no images.
    if (Engine::HasCurrent())
        if (SceneLibrary* lib = Engine::Current().Library(); lib && !lib->AssetsDir().empty() && !lib->Exists(path))
            throw FieldError("no sprite '" + path + "' in the assets folder");
    // Assigned last: when the check above throws, v still holds its former sprite.
    v = Sprite(path);
}

// ---- canvas -------------------------------------------------------------------------------------------

uint32_t Canvas::ListVersion() { return g_canvasListVersion; }
void Canvas::OnEnable() { ++g_canvasListVersion; }
void Canvas::OnDisable() { ++g_canvasListVersion; }

// A match of 0 follows the width ratio, 1 the height ratio, and values between blend the two. With
// a 100 x 100 reference on a 200 x 50 screen the ratios are 2 and 0.5, their logs 1 and -1, so a
// match of 0.5 gives 2^0 = 1, where a plain average would give 1.25.
float Canvas::ScaleFactor() const {
    const float w = static_cast<float>(Screen::Width()) / std::max(referenceResolution.x, 1.f);
    const float h = static_cast<float>(Screen::Height()) / std::max(referenceResolution.y, 1.f);
    const float m = Math::Clamp01(matchWidthOrHeight);
    // Blending in log space keeps a screen twice as wide and half as tall at the same scale.
    return std::exp2(Math::Lerp(std::log2(w), std::log2(h), m));
}

// The screen measured in canvas units, centred on the canvas's origin. A 540 x 960 screen at scale
// 0.5 gives {-540, -960, 1080, 1920}.
Rect Canvas::LocalRect() const {
    const float s = ScaleFactor();
    const Vec2 size(static_cast<float>(Screen::Width()) / s, static_cast<float>(Screen::Height()) / s);
    return {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
}

// A canvas anywhere above makes this one nested, however many plain objects lie between and
// without asking whether that canvas is enabled.
bool Canvas::IsRootCanvas() const {
    for (GameObject* o = ParentObject(gameObject()); o; o = ParentObject(*o))
        if (o->GetComponent<Canvas>()) return false;
    return true;
}

// Poses a root canvas so that world x and y inside it are screen coordinates; ScreenRect and
// ContainsScreenPoint rely on this. Layout queries call it over and over, so position and scale
// are written only when they differ. A nested canvas is left where its parents put it.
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
        // The parent's scale is divided out so that the product comes to s: under a parent scaled
        // by 2, s = 0.5 needs a local scale of 0.25. A parent axis scaled to nearly zero gives 0
        // instead of an infinite scale.
        const Vec3 parentScale = t.Parent()->LossyScale();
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
    // The root canvas is tried before the RectTransform because its rectangle is the screen
    // itself, even when both sit on one object.
    if (Canvas* c = o.GetComponent<Canvas>(); c && c->IsRootCanvas()) {
        c->Place();
        out = c->LocalRect();
        return true;
    }
    // Synced before it is measured, since a child's anchors refer to the parent's current
    // rectangle. Sync asks for its own parent's rectangle in turn, so the call climbs until it
    // meets a root canvas or an object that is not UI.
    if (RectTransform* rt = o.GetComponent<RectTransform>()) {
        rt->Sync();
        out = rt->LocalRect();
        return true;
    }
    // A nested canvas without a RectTransform offers the whole screen, in units of its own scale
    // factor.
    if (Canvas* c = o.GetComponent<Canvas>()) {
        out = c->LocalRect();
        return true;
    }
    return false;
}

// Where this is not null, the RectTransform on the same object gives way: size, rectangle and
// placement come from the canvas, not from the anchors and sizeDelta.
Canvas* OwnRootCanvas(const GameObject& o) {
    Canvas* c = o.GetComponent<Canvas>();
    return c && c->IsRootCanvas() ? c : nullptr;
}
}  // namespace

// The point in the parent's space from which the anchored position is measured: the anchors mark
// out a box in the parent's rectangle and the pivot picks a point in that box. In a parent {-50,
// -50, 100, 100}, anchors (0, 0) to (1, 0) with pivot (0.5, 0.5) give (0, -50). Without a UI
// parent it is zero, so the anchored position equals the local one.
Vec2 RectTransform::AnchorReference() const {
    Rect p;
    GameObject* parent = ParentObject(gameObject());
    if (!parent || !LayoutRectOf(*parent, p)) return Vec2(0.f);
    const Vec2 aMin = p.Min() + anchorMin * p.Size();
    const Vec2 aMax = p.Min() + anchorMax * p.Size();
    return aMin + (aMax - aMin) * pivot;
}

// sizeDelta is added to the span between the anchors. Anchors at 0 and 1 across a parent 100 wide
// with a sizeDelta of -20 give 80; where both anchors coincide, sizeDelta is the size itself.
Vec2 RectTransform::Size() const {
    if (Canvas* c = OwnRootCanvas(gameObject())) return c->LocalRect().Size();
    Rect p;
    GameObject* parent = ParentObject(gameObject());
    if (!parent || !LayoutRectOf(*parent, p)) return sizeDelta;
    return (anchorMax - anchorMin) * p.Size() + sizeDelta;
}

// The pivot is the local origin: a 100 x 40 element with pivot (0.5, 0) spans x from -50 to 50 and
// y from 0 to 40.
Rect RectTransform::LocalRect() const {
    if (Canvas* c = OwnRootCanvas(gameObject())) return c->LocalRect();
    const Vec2 size = Size();
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

// Brings the local position in line with the anchors. Geometry queries call it first, so it is
// const and changes only the transform and the remembered layout state. It either applies an
// anchored position read from data or follows a reference point that has moved.
void RectTransform::Sync() const {
    if (Canvas* c = OwnRootCanvas(gameObject())) {
        c->Place();
        return;
    }
    const Vec2 ref = AnchorReference();
    Transform& t = transform();
    Vec3 local = t.LocalPosition();
    // NaN in x means that no anchored position read from data is waiting to be applied.
    if (!std::isnan(m_authoredAnchored.x)) {
        // If the transform has been moved since the read, the newer position wins and the waiting
        // value is dropped. Only x and y are set; z stays as it was.
        if (local == m_localAtRead) {
            local.x = ref.x + m_authoredAnchored.x;
            local.y = ref.y + m_authoredAnchored.y;
            t.LocalPosition(local);
        }
        // Cleared whether or not it was applied, so the value is considered once and cannot undo
        // later moves.
        m_authoredAnchored = Vec2(std::numeric_limits<float>::quiet_NaN());
    } else if (m_hasReference && ref != m_lastReference) {
        // Moves by as much as the reference did, which keeps the anchored offset: a reference
        // going from x = 50 to 80 takes a local x of 60 to 90, still 10 away. The first sync has
        // no earlier reference to compare with and moves nothing here.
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
    // Needed before the write: it uses up a waiting value and refreshes m_lastReference. With an
    // old reference, the next Sync would shift the position just set.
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
    // Corner order is (min x, min y), (min x, max y), (max x, max y), (max x, min y).
    return {t.TransformPoint({r.x, r.y, 0.f}), t.TransformPoint({r.x, r.y + r.height, 0.f}),
            t.TransformPoint({r.x + r.width, r.y + r.height, 0.f}), t.TransformPoint({r.x + r.width, r.y, 0.f})};
}

// The upright box around the four corners. For a rotated element it is larger than the element, so
// hit tests use ContainsScreenPoint instead.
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
    const Transform& t = transform();
    const Vec3 scale = t.LossyScale();
    // A collapsed element (scaled to nothing) takes no hits.
    if (std::abs(scale.x) < 1e-6f || std::abs(scale.y) < 1e-6f) return false;
    // The point is taken at the element's own depth and brought into its local space, so a rotated
    // or scaled element is tested by its true shape.
    const Vec3 local = t.InverseTransformPoint(Vec3(p.x, p.y, t.Position().z));
    return LocalRect().Contains(Vec2(local));
}

// ---- event system ---------------------------------------------------------------------------------------

EventSystem::EventSystem() {
    m_hovered.reserve(16);
    m_nextHover.reserve(16);
    m_receivers.reserve(8);
    m_canvases.reserve(8);
    m_sorted.reserve(8);
}

EventSystem* EventSystem::Of(Engine& engine) {
    InputSystem* in = InputSystem::Of(engine);
    return in ? &in->Events() : nullptr;
}

void EventSystem::RefreshCanvases() {
    // Between changes of the canvas list the cached pointers are reused without searching the
    // scene.
    if (m_canvasVersion == Canvas::ListVersion()) return;
    m_canvasVersion = Canvas::ListVersion();
    m_canvases.clear();
    if (!Engine::HasCurrent()) return;
    // Hierarchy order; only root canvases (nested ones are walked as part of their parents' trees).
    for (Canvas* c : Engine::Current().FindObjectsOfType<Canvas>())
        if (c->IsActiveAndEnabled() && c->IsRootCanvas()) m_canvases.push_back(c);
}

// Depth first, so the first hit is the one drawn on top. An inactive object hides its whole
// subtree, but a point outside a parent's rectangle can still hit a child that sticks out of it.
GameObject* EventSystem::RaycastTree(GameObject& obj, Vec2 p) {
    if (!obj.ActiveInHierarchy()) return nullptr;
    // Children are drawn after their parent, later siblings after earlier ones: test in reverse.
    const Transform& t = obj.transform();
    for (int i = t.ChildCount() - 1; i >= 0; --i)
        if (GameObject* hit = RaycastTree(t.GetChild(i)->gameObject(), p)) return hit;
    for (auto& c : obj.Components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (!g || !g->raycastTarget || !g->IsActiveAndEnabled()) continue;
        RectTransform* rt = obj.GetComponent<RectTransform>();
        if (rt && rt->ContainsScreenPoint(p)) return &obj;
    }
    return nullptr;
}

void EventSystem::SortCanvases() {
    RefreshCanvases();
    // Topmost first: higher sorting order, then later in hierarchy order.
    m_sorted.assign(m_canvases.rbegin(), m_canvases.rend());
    // An insertion sort that swaps only on a strictly higher order, so equal canvases keep the
    // reversed hierarchy order from above. A(0), B(5), C(0) is reversed to C, B, A and ends as B,
    // C, A.
    for (size_t i = 1; i < m_sorted.size(); ++i)
        for (size_t k = i; k > 0 && m_sorted[k]->sortingOrder > m_sorted[k - 1]->sortingOrder; --k)
            std::swap(m_sorted[k], m_sorted[k - 1]);
}

GameObject* EventSystem::Raycast(Vec2 p) {
    SortCanvases();
    for (Canvas* c : m_sorted)
        if (GameObject* hit = RaycastTree(c->gameObject(), p)) return hit;
    return nullptr;
}

// Asks whether a pointer at the middle of the object's bounds would land on it or on something
// inside it. A button covered by another canvas's graphic therefore fails, and keys do not reach
// what the pointer could not.
bool EventSystem::Reachable(GameObject& obj) {
    const RectTransform* rt = obj.GetComponent<RectTransform>();
    if (!rt) return false;
    const Rect r = rt->ScreenRect();
    for (GameObject* hit = Raycast({r.x + r.width * 0.5f, r.y + r.height * 0.5f}); hit; hit = ParentObject(*hit))
        if (hit == &obj) return true;
    return false;
}

// Walks in the same front-to-back order as RaycastTree and stops at the first handler that returns
// true; one that returns false passes the key on. Reachable costs a full raycast, so it comes
// after the cheap checks, and take comes last because it acts.
template <class H, class F>
bool EventSystem::OfferKeyInTree(GameObject& obj, F& take) {
    if (!obj.ActiveInHierarchy()) return false;
    const Transform& t = obj.transform();
    for (int i = t.ChildCount() - 1; i >= 0; --i)
        if (OfferKeyInTree<H>(t.GetChild(i)->gameObject(), take)) return true;
    for (auto& c : obj.Components()) {
        auto* h = dynamic_cast<H*>(c.get());
        if (h && c->IsActiveAndEnabled() && Reachable(obj) && take(*h)) return true;
    }
    return false;
}

template <class H, class F>
bool EventSystem::OfferKey(F&& take) {
    SortCanvases();
    // A copy: a handler may show or hide canvases, which sorts m_sorted anew.
    const std::vector<Canvas*> canvases = m_sorted;
    for (Canvas* c : canvases)
        if (OfferKeyInTree<H>(c->gameObject(), take)) return true;
    return false;
}

// True when some handler used the key. A Button with its submit flag off, or not interactable,
// declines and lets the next one try.
bool EventSystem::Submit() {
    return OfferKey<ISubmitHandler>([](ISubmitHandler& h) { return h.OnSubmit(); });
}

bool EventSystem::Cancel() {
    return OfferKey<ICancelHandler>([](ICancelHandler& h) { return h.OnCancel(); });
}

// Receivers are gathered before the first call, so a handler that adds components to the target
// does not disturb the walk. Each is checked again just before its call, as an earlier handler may
// have disabled it.
template <class H, class F>
void EventSystem::Send(GameObject* target, F&& call) {
    if (!target) return;
    m_receivers.clear();
    for (auto& c : target->Components())
        if (dynamic_cast<H*>(c.get()) && c->IsActiveAndEnabled()) m_receivers.push_back(c.get());
    // Components are destroyed at the end of the frame at the earliest: the pointers stay valid.
    for (Component* c : m_receivers)
        if (c->IsActiveAndEnabled()) call(*dynamic_cast<H*>(c));
}

// The hovered set is the hit object with all its parents, and only the differences are reported,
// exits before enters. Going from one button to its neighbour in a panel sends an exit and an
// enter, while the panel hears nothing. The lists hold ObjRef because an object may be gone by the
// next event; such entries are skipped.
void EventSystem::UpdateHover(GameObject* hit, const PointerEventData& data) {
    m_nextHover.clear();
    for (GameObject* o = hit; o; o = ParentObject(*o)) m_nextHover.push_back(ObjRef(o));
    auto contains = [](const std::vector<ObjRef>& list, GameObject* o) {
        for (const ObjRef& r : list)
            if (r.Get() == o) return true;
        return false;
    };
    for (const ObjRef& r : m_hovered)
        if (GameObject* o = r.Get(); o && !contains(m_nextHover, o))
            Send<IPointerExitHandler>(o, [&](IPointerExitHandler& h) { h.OnPointerExit(data); });
    for (const ObjRef& r : m_nextHover)
        if (GameObject* o = r.Get(); o && !contains(m_hovered, o))
            Send<IPointerEnterHandler>(o, [&](IPointerEnterHandler& h) { h.OnPointerEnter(data); });
    std::swap(m_hovered, m_nextHover);
}

void EventSystem::OnPointerEvent(const PointerEvent& e) {
    PointerEventData data;
    data.position = e.position;
    data.pressed = m_pressed;
    GameObject* hit = e.kind == PointerEvent::Leave ? nullptr : Raycast(e.position);
    data.hit = hit;
    switch (e.kind) {
        case PointerEvent::Down: {
            UpdateHover(hit, data);
            // An object that handles only clicks is remembered as pressed too, otherwise the
            // release would have nothing to compare with. It just gets no down call.
            GameObject* target = FindHandlerInParents<IPointerDownHandler>(hit);
            const bool hasDown = target != nullptr;
            if (!target) target = FindHandlerInParents<IPointerClickHandler>(hit);
            m_pressed = target;
            data.pressed = target;
            if (hasDown) Send<IPointerDownHandler>(target, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
            break;
        }
        case PointerEvent::Move:
            UpdateHover(hit, data);
            break;
        case PointerEvent::Up: {
            UpdateHover(hit, data);
            // Read and cleared before the handlers run, so one press gets at most one release. If
            // the pressed object is gone by now, neither an up nor a click is sent.
            GameObject* pressed = m_pressed.Get();
            m_pressed = nullptr;
            if (!pressed) break;
            // The release goes to the object that was pressed, even when the pointer is now over
            // another one.
            Send<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
            // A click is a press and a release over the same click target.
            if (FindHandlerInParents<IPointerClickHandler>(hit) == pressed)
                Send<IPointerClickHandler>(pressed, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
            break;
        }
        case PointerEvent::Leave:
            // Leaving ends the hover but keeps m_pressed, so a press can leave, come back and
            // still end in a click.
            UpdateHover(nullptr, data);
            break;
    }
}

// ---- controls ---------------------------------------------------------------------------------------------

void Button::OnPointerClick(const PointerEventData&) { Press(); }

// Clicks, keys and the registered Press operation all pass through here, so this one check covers
// them.
void Button::Press() {
    if (interactable && IsActiveAndEnabled()) onClick.Invoke();
}

bool Button::OnSubmit() {
    // Returning false, rather than taking the key and doing nothing, leaves it for another
    // handler.
    if (!submit || !interactable) return false;
    Press();
    return true;
}

bool Button::OnCancel() {
    if (!cancel || !interactable) return false;
    Press();
    return true;
}

// Expects toggle to be on already and listed in m_toggles. Each member's Set(false) then finds one
// toggle on and stays off; otherwise, in a group that must keep one on, it would switch itself
// back on.
void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool sendCallback) {
    // A copy: a member's change callback may show or hide toggles, which join or leave m_toggles.
    const std::vector<Ref<Toggle>> members = m_toggles;
    for (auto& r : members)
        if (Toggle* t = r.Get(); t && t != &toggle && t->m_isOn) t->Set(false, sendCallback);
}

bool ToggleGroup::AnyTogglesOn() const {
    for (auto& r : m_toggles)
        if (Toggle* t = r.Get(); t && t->m_isOn) return true;
    return false;
}

std::vector<Toggle*> ToggleGroup::Toggles() const {
    std::vector<Toggle*> out;
    for (auto& r : m_toggles)
        if (Toggle* t = r.Get()) out.push_back(t);
    return out;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    // Switching off is allowed for the length of the loop, as the last toggle would otherwise turn
    // itself on again in Toggle::Set. The former setting is put back afterwards.
    const bool allow = allowSwitchOff;
    allowSwitchOff = true;
    const std::vector<Ref<Toggle>> members = m_toggles;  // callbacks may change the list
    for (auto& r : members)
        if (Toggle* t = r.Get()) t->Set(false, sendCallback);
    allowSwitchOff = allow;
}

// The new state is stored before the group is asked, so AnyTogglesOn already sees it. Switching
// off the only lit toggle of a strict group sets false, finds none on and sets true again.
void Toggle::Set(bool on, bool sendCallback) {
    const bool before = m_isOn;
    m_isOn = on;
    ToggleGroup* g = m_group.Get();
    if (g && g->IsActiveAndEnabled() && IsActiveAndEnabled()) {
        // In a group that must keep one toggle on, the last one on cannot be switched off.
        if (m_isOn || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
            m_isOn = true;
            g->NotifyToggleOn(*this, sendCallback);
        }
    }
    // Compared with the state at entry, so a refused switch-off sends nothing. The call comes
    // after the group has been settled, so other members have reported going off before this one
    // reports going on.
    if (sendCallback && m_isOn != before) onValueChanged.Invoke(m_isOn);
}

void Toggle::Group(ToggleGroup* g) {
    // Leaves the old group's list first. An inactive toggle only stores the new group and joins
    // its list in OnEnable, so hidden toggles do not count as on.
    if (ToggleGroup* old = m_group.Get())
        std::erase_if(old->m_toggles, [this](const Ref<Toggle>& r) { return r.Get() == this; });
    m_group = g;
    if (g && IsActiveAndEnabled()) {
        g->m_toggles.push_back(this);
        if (m_isOn) g->NotifyToggleOn(*this);
    }
}

void Toggle::OnEnable() {
    if (ToggleGroup* g = m_group.Get()) {
        // Joined before notifying, because NotifyToggleOn needs this toggle to be found in the
        // list. Among several that start on in an active group, the one enabled last stays on.
        g->m_toggles.push_back(this);
        if (m_isOn && g->IsActiveAndEnabled()) g->NotifyToggleOn(*this);
    }
}

// m_isOn is kept, so a toggle hidden while on claims its place again when it is shown.
void Toggle::OnDisable() {
    if (ToggleGroup* g = m_group.Get())
        std::erase_if(g->m_toggles, [this](const Ref<Toggle>& r) { return r.Get() == this; });
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (interactable && IsActiveAndEnabled()) IsOn(!m_isOn);
}

// ---- registration ----------------------------------------------------------------------------------------

namespace {
// Adds the fields of the Graphic base, so that Image and Text expose them under the same names.
template <class B>
void DescribeGraphic(B& t) {
    t.Field("color", &Graphic::color);
    t.Field("raycastTarget", &Graphic::raycastTarget);
}
}  // namespace

void RegisterUIComponents() {
    Registry::Enum<ImageType>({{"Simple", ImageType::Simple}, {"Filled", ImageType::Filled}});
    Registry::Enum<FillMethod>({{"Horizontal", FillMethod::Horizontal},
                                {"Vertical", FillMethod::Vertical},
                                {"Radial360", FillMethod::Radial360}});
    Registry::Enum<FillOrigin>({{"Left", FillOrigin::Left},
                                {"Right", FillOrigin::Right},
                                {"Bottom", FillOrigin::Bottom},
                                {"Top", FillOrigin::Top}});
    Registry::Enum<TextAnchor>({{"UpperLeft", TextAnchor::UpperLeft},
                                {"UpperCenter", TextAnchor::UpperCenter},
                                {"UpperRight", TextAnchor::UpperRight},
                                {"MiddleLeft", TextAnchor::MiddleLeft},
                                {"MiddleCenter", TextAnchor::MiddleCenter},
                                {"MiddleRight", TextAnchor::MiddleRight},
                                {"LowerLeft", TextAnchor::LowerLeft},
                                {"LowerCenter", TextAnchor::LowerCenter},
                                {"LowerRight", TextAnchor::LowerRight}});
    Registry::Enum<FontStyle>({{"Normal", FontStyle::Normal},
                               {"Bold", FontStyle::Bold},
                               {"Italic", FontStyle::Italic},
                               {"BoldItalic", FontStyle::BoldItalic}});

    SG_REGISTER_COMPONENT(Canvas, [](auto& t) {
        t.Field("referenceResolution", &Canvas::referenceResolution);
        t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
        t.Field("sortingOrder", &Canvas::sortingOrder);
    });
    SG_REGISTER_COMPONENT(RectTransform, [](auto& t) {
        t.Field("anchorMin", &RectTransform::anchorMin);
        t.Field("anchorMax", &RectTransform::anchorMax);
        t.Field("pivot", &RectTransform::pivot);
        t.Field("sizeDelta", &RectTransform::sizeDelta);
    });
    // The anchored position also notes where the transform was when it was read (see Sync).
    if (auto* info = const_cast<TypeInfo*>(Registry::Find(typeid(RectTransform))); info && !info->FindField("anchoredPosition"))
        info->fields.push_back(
            {"anchoredPosition",
             [](Component& c, const FieldValue& j, const ReadContext& ctx) {
                 // Only notes the value, without moving the transform: turning it into a local
                 // position takes the parent's rectangle, which Sync looks up later. The local
                 // position stored beside it lets Sync notice a move made in between.
                 auto& rt = static_cast<RectTransform&>(c);
                 Vec2 v;
                 FieldTraits<Vec2>::Read(v, j, ctx);
                 rt.m_authoredAnchored = v;
                 rt.m_localAtRead = rt.transform().LocalPosition();
             },
             [](const Component& s, Component& d, const CloneMap&) {
                 // A value still waiting is copied as it stands, so the copy resolves it against
                 // its own parent. After a sync it is NaN, and the copy has nothing to apply.
                 auto& src = static_cast<const RectTransform&>(s);
                 auto& dst = static_cast<RectTransform&>(d);
                 dst.m_authoredAnchored = src.m_authoredAnchored;
                 dst.m_localAtRead = src.m_localAtRead;
             }});
    SG_REGISTER_COMPONENT(Image, [](auto& t) {
        DescribeGraphic(t);
        t.Field("sprite", &Image::sprite);
        t.Field("type", &Image::type);
        t.Field("fillMethod", &Image::fillMethod);
        t.Field("fillOrigin", &Image::fillOrigin);
        t.Field("fillClockwise", &Image::fillClockwise);
        t.Field("fillAmount", &Image::m_fillAmount);
        t.Field("preserveAspect", &Image::preserveAspect);
    });
    SG_REGISTER_COMPONENT(Text, [](auto& t) {
        DescribeGraphic(t);
        t.Field("text", &Text::text);
        t.Field("fontSize", &Text::fontSize);
        t.Field("alignment", &Text::alignment);
        t.Field("fontStyle", &Text::fontStyle);
        t.Field("wrap", &Text::wrap);
    });
    SG_REGISTER_COMPONENT(WorldText, [](auto& t) {
        t.Field("text", &WorldText::text);
        t.Field("size", &WorldText::size);
        t.Field("color", &WorldText::color);
        t.Field("alignment", &WorldText::alignment);
    });
    SG_REGISTER_COMPONENT(Button, [](auto& t) {
        t.Field("onClick", &Button::onClick);
        t.Field("interactable", &Button::interactable);
        t.Field("submit", &Button::submit);
        t.Field("cancel", &Button::cancel);
        t.Op("Press", &Button::Press);
    });
    SG_REGISTER_COMPONENT(ToggleGroup, [](auto& t) {
        t.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
        // The cast picks the overload without arguments, as SetAllTogglesOff also has one taking
        // sendCallback.
        t.Op("SetAllTogglesOff", static_cast<void (ToggleGroup::*)()>(&ToggleGroup::SetAllTogglesOff));
    });
    SG_REGISTER_COMPONENT(Toggle, [](auto& t) {
        // Bound to the stored flag itself, so loading runs neither the group's rule nor callbacks;
        // OnEnable settles the group afterwards.
        t.Field("isOn", &Toggle::m_isOn);
        t.Field("onValueChanged", &Toggle::onValueChanged);
        t.Field("interactable", &Toggle::interactable);
        t.Field("group", &Toggle::m_group);
        t.Field("graphic", &Toggle::graphic);
        t.Op("IsOn", static_cast<void (Toggle::*)(bool)>(&Toggle::IsOn));
    });
}

// ---- animated colour channels -----------------------------------------------------------------------

int Graphic::FindAnimatedFloat(std::string_view name) const {
    // The numbers must match those in GetAnimatedFloat and SetAnimatedFloat. Both treat any number
    // other than 0, 1 and 2 as alpha, so a caller must check for -1 first or an unknown name would
    // drive the transparency.
    if (name == "alpha" || name == "color.a") return 3;
    if (name == "color.r") return 0;
    if (name == "color.g") return 1;
    if (name == "color.b") return 2;
    return -1;
}

float Graphic::GetAnimatedFloat(int channel) const {
    switch (channel) {
        case 0: return color.r;
        case 1: return color.g;
        case 2: return color.b;
        default: return color.a;
    }
}

void Graphic::SetAnimatedFloat(int channel, float value) {
    switch (channel) {
        case 0: color.r = value; break;
        case 1: color.g = value; break;
        case 2: color.b = value; break;
        default: color.a = value; break;
    }
}

}  // namespace Platform
