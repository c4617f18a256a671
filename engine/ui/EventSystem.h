#pragma once
// Pointer and key events for the UI: the handler interfaces a component implements to take clicks,
// presses, releases, enters and exits and the Enter and Escape keys, and the event system that hit
// tests the canvases' graphics from the topmost down and sends the events.
#include <cstdint>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/input/Input.h"
#include "engine/core/Math.h"

namespace Platform {

class Canvas;
class Engine;

struct PointerEventData {
    Vec2 position{0.f};
    int button = 0;
    ObjRef pressed;  // the object that took the press (for clicks and ups)
    ObjRef hit;      // the topmost element under the pointer, or null
};

class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(const PointerEventData& e) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(const PointerEventData& e) = 0;
};

// The keyboard's two UI keys (Enter, Escape). A handler answers whether it took the key; the
// event system offers it to the handlers a player could reach, topmost first, until one does.
class ISubmitHandler {
public:
    virtual ~ISubmitHandler() = default;
    virtual bool OnSubmit() = 0;
};
class ICancelHandler {
public:
    virtual ~ICancelHandler() = default;
    virtual bool OnCancel() = 0;
};

// Turns pointer events into UI events. A press goes to the first object with a down handler (else
// with a click handler) found from the topmost hit element up through its parents; a release sends
// the up there and, when the release's own click target is the same object, the click. Entering
// and leaving: every object from the hit element up to its root gets an enter when the pointer
// comes over it and an exit when the pointer no longer is (moved off, or gone).
class EventSystem {
public:
    EventSystem();
    void OnPointerEvent(const PointerEvent& e);

    // The topmost active raycast target (an enabled graphic whose rectangle holds the point), or null.
    GameObject* Raycast(Vec2 screenPoint);

    // The submit (Enter) and cancel (Escape) keys: offered to the active handlers, topmost first
    // (in the order a raycast tests them), whose object is not covered where a player would click
    // it: a raycast at the centre of its rectangle hits the object or one of its children. The first
    // handler that takes the key ends it. Whether anything took it.
    bool Submit();
    bool Cancel();
    GameObject* Pressed() const { return m_pressed.Get(); }
    // The topmost element under the pointer, as of the last event.
    GameObject* Hovered() const { return m_hovered.empty() ? nullptr : m_hovered.front().Get(); }

    // The engine's event system, or null without the input system.
    static EventSystem* Of(Engine& engine);

private:
    void RefreshCanvases();
    void SortCanvases();
    GameObject* RaycastTree(GameObject& obj, Vec2 p);
    template <class H, class F>
    bool OfferKey(F&& take);
    template <class H, class F>
    bool OfferKeyInTree(GameObject& obj, F& take);
    bool Reachable(GameObject& obj);
    void UpdateHover(GameObject* hit, const PointerEventData& data);

    std::vector<Canvas*> m_canvases;  // root canvases, topmost first
    uint32_t m_canvasVersion = ~0u;
    template <class H, class F>
    void Send(GameObject* target, F&& call);

    ObjRef m_pressed;
    std::vector<Canvas*> m_sorted;  // scratch: m_canvases by sorting order
    std::vector<ObjRef> m_hovered;  // hit element, then its parents
    std::vector<ObjRef> m_nextHover;
    std::vector<Component*> m_receivers;  // scratch for one dispatch
};

// The first object, from `start` up through its parents, with a component implementing H.
template <class H>
GameObject* FindHandlerInParents(GameObject* start) {
    for (GameObject* o = start; o; o = o->transform().Parent() ? &o->transform().Parent()->gameObject() : nullptr)
        for (auto& c : o->Components())
            if (dynamic_cast<H*>(c.get()) && c->IsActiveAndEnabled()) return o;
    return nullptr;
}

}  // namespace Platform
