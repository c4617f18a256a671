/*
 * Turns raw pointer events and the two UI keys into handler calls on game objects. A pointer event
 * is hit-tested by Raycast, which orders the root canvases topmost first and walks each one's
 * object tree; the hit then drives UpdateHover, and a press or release goes on to the handlers
 * through Send. Submit and Cancel walk the same trees in the same order, but ask each handler's
 * object whether it can be reached by a raycast. m_pressed links a press to its later release, and
 * m_hovered links one event's hover chain to the next.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"

namespace Platform {

EventSystem::EventSystem() {
    // These lists are refilled rather than recreated, so their storage is reused. The sizes are
    // starting capacities, not limits.
    m_hovered.reserve(16);
    m_nextHover.reserve(16);
    m_receivers.reserve(8);
    m_canvases.reserve(8);
    m_sorted.reserve(8);
}

EventSystem* EventSystem::Of(Engine& engine) {
    return &engine.Events();
}

void EventSystem::RefreshCanvases() {
    if (m_canvasVersion == Canvas::ListVersion()) return;
    m_canvasVersion = Canvas::ListVersion();
    m_canvases.clear();
    if (!Engine::HasCurrent()) return;
    // Hierarchy order; only root canvases (nested ones are walked as part of their parents' trees).
    for (Canvas* c : Engine::Current().FindObjectsOfType<Canvas>())
        if (c->IsActiveAndEnabled() && c->IsRootCanvas()) m_canvases.push_back(c);
}

// Depth first: a hit in a child wins over the parent's own graphics. Children are tested even when
// the point lies outside their parent's rectangle, so a child that sticks out can still be hit. An
// inactive object cuts off its whole subtree.
GameObject* EventSystem::RaycastTree(GameObject& obj, Vec2 p) {
    if (!obj.ActiveInHierarchy()) return nullptr;
    // Children are drawn after their parent, later siblings after earlier ones: test in reverse.
    const Transform& t = obj.transform();
    for (int i = t.ChildCount() - 1; i >= 0; --i)
        if (GameObject* hit = RaycastTree(t.GetChild(i)->gameObject(), p)) return hit;
    for (auto& c : obj.Components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (!g || !g->raycastTarget || !g->IsActiveAndEnabled()) continue;
        if (g->ContainsScreenPoint(p)) return &obj;
    }
    return nullptr;
}

void EventSystem::SortCanvases() {
    RefreshCanvases();
    // Topmost first: higher sorting order, then later in hierarchy order.
    m_sorted.assign(m_canvases.rbegin(), m_canvases.rend());
    // A stable insertion sort: the strict comparison leaves canvases of equal order as the
    // reversed list had them. With A(0), B(5), C(0) in the hierarchy, the reversed list C, B, A
    // becomes B, C, A.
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

// Casts at the rectangle's centre, so x 100 and width 40 give 120, then climbs from the hit so
// that a label on a button counts as the button. An object without a RectTransform is never
// reachable. The raycast refills m_sorted, so a caller walking the canvases needs its own list.
bool EventSystem::Reachable(GameObject& obj) {
    const RectTransform* rt = obj.GetComponent<RectTransform>();
    if (!rt) return false;
    const Rect r = rt->ScreenRect();
    for (GameObject* hit = Raycast({r.x + r.width * 0.5f, r.y + r.height * 0.5f}); hit; hit = hit->transform().ParentObject())
        if (hit == &obj) return true;
    return false;
}

template <class H, class F>
bool EventSystem::OfferKeyInTree(GameObject& obj, F& take) {
    if (!obj.ActiveInHierarchy()) return false;
    const Transform& t = obj.transform();
    for (int i = t.ChildCount() - 1; i >= 0; --i)
        if (OfferKeyInTree<H>(t.GetChild(i)->gameObject(), take)) return true;
    for (auto& c : obj.Components()) {
        auto* h = dynamic_cast<H*>(c.get());
        // take comes last because it runs the handler, which must happen only once the other
        // checks have passed.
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

bool EventSystem::Submit() {
    return OfferKey<ISubmitHandler>([](ISubmitHandler& h) { return h.OnSubmit(); });
}

bool EventSystem::Cancel() {
    return OfferKey<ICancelHandler>([](ICancelHandler& h) { return h.OnCancel(); });
}

// Receivers are gathered before the first call, so a handler that adds components does not disturb
// the walk over the target's list. Each is checked again just before its call, since an earlier
// handler may have disabled it.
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

// Compares the old and new chains, sending exits before enters. Moving from an icon onto the
// button that holds it gives the icon an exit and the button nothing, because the button is in
// both chains. The lists are swapped last, so Hovered() still answers with the old element while
// the handlers run.
void EventSystem::UpdateHover(GameObject* hit, const PointerEventData& data) {
    m_nextHover.clear();
    for (GameObject* o = hit; o; o = o->transform().ParentObject()) m_nextHover.push_back(ObjRef(o));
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
            GameObject* target = FindHandlerInParents<IPointerDownHandler>(hit);
            const bool hasDown = target != nullptr;
            if (!target) target = FindHandlerInParents<IPointerClickHandler>(hit);
            // A target that only handles clicks is remembered too, though nothing is sent to it
            // until the release.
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
            GameObject* pressed = m_pressed.Get();
            // Cleared before the handlers run, so Pressed() is already null inside them;
            // data.pressed still names the object.
            m_pressed = nullptr;
            if (!pressed) break;
            Send<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
            // A click is a press and a release over the same click target.
            if (FindHandlerInParents<IPointerClickHandler>(hit) == pressed)
                Send<IPointerClickHandler>(pressed, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
            break;
        }
        // The press is kept, so a pointer that leaves, comes back and is released over the same
        // target still clicks.
        case PointerEvent::Leave:
            UpdateHover(nullptr, data);
            break;
    }
}

}  // namespace Platform
