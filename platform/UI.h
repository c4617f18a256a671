#pragma once
// The UI toolkit: a screen canvas scaled from a portrait reference resolution, layout rectangles,
// images, screen texts, buttons, toggles, pointer events with hit testing from the topmost element
// down, and world texts on scene objects. Nothing here draws: the renderer reads these components.
//
// Screen space: pixels, origin at the bottom left, y up. A root canvas places its own transform at
// the centre of the screen, scaled by its scale factor, so the world position of any UI object is
// its position on screen in pixels, and local positions under the canvas are in reference pixels.
// Drawing order is hierarchy order (parents before children, siblings in order): the element drawn
// last is on top and is the first one hit.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/Animator.h"
#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Math.h"
#include "platform/Event.h"
#include "platform/Registry.h"

namespace Platform {

// The window's size in pixels (headless: 540 x 960). The window backend keeps it current.
struct Screen {
    static int Width();
    static int Height();
    static void SetSize(int width, int height);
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

// A named image of the assets folder ("sprites/lock.png"); the renderer loads it. Empty: none.
struct Sprite {
    std::string path;
    Sprite() = default;
    explicit Sprite(std::string p) : path(std::move(p)) {}
    explicit operator bool() const { return !path.empty(); }
    friend bool operator==(const Sprite&, const Sprite&) = default;
};

template <>
struct FieldTraits<Sprite> {
    // A path text or null; a library on disk must hold the file.
    static void Read(Sprite& v, const FieldValue& j, const ReadContext&);
    static void Copy(const Sprite& s, Sprite& d, const CloneMap&) { d = s; }
};

// ---- canvas and layout ------------------------------------------------------------------------

// A screen-space canvas: the root of a UI tree. It scales a reference resolution to the screen,
// matching width and height by `matchWidthOrHeight` (0 width, 1 height, between: a log blend).
// Canvases with a higher sorting order are drawn over (and hit before) the others.
class Canvas : public Component {
public:
    Vec2 referenceResolution{1080.f, 1920.f};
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

    // Bumped whenever a canvas is enabled or disabled, for hit testing's canvas list.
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

// ---- graphics ----------------------------------------------------------------------------------

// The base of everything drawn on a canvas: a colour and whether it takes pointer hits.
// The base of everything drawn on the canvas. Its colour channels ("alpha", "color.r", ...) can
// be keyframed by animation clips, so a page can fade in and out.
class Graphic : public Component, public AnimatedProperties {
public:
    Color color;
    bool raycastTarget = true;
    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }

    int FindAnimatedFloat(std::string_view name) const override;
    float GetAnimatedFloat(int channel) const override;
    void SetAnimatedFloat(int channel, float value) override;
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };
// Where a fill starts: Horizontal Left/Right, Vertical Bottom/Top, Radial360 Bottom/Right/Top/Left.
enum class FillOrigin { Left, Right, Bottom, Top };

// A UI image: a sprite (or a plain rectangle when none) tinted by `color`; a Filled image shows
// the part `FillAmount()` of itself, from its fill origin.
class Image : public Graphic {
public:
    Sprite sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    FillOrigin fillOrigin = FillOrigin::Left;
    bool fillClockwise = true;
    bool preserveAspect = false;

    float FillAmount() const { return Math::Clamp01(m_fillAmount); }
    void FillAmount(float v) { m_fillAmount = Math::Clamp01(v); }

private:
    friend void RegisterUIComponents();
    float m_fillAmount = 1.f;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
                        LowerLeft, LowerCenter, LowerRight };
enum class FontStyle { Normal, Bold, Italic, BoldItalic };

// A screen text in the canvas, laid out inside its layout rectangle.
class Text : public Graphic {
public:
    std::string text;
    int fontSize = 36;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    FontStyle fontStyle = FontStyle::Normal;
    bool wrap = true;
};

// A text on a scene object in the world, facing the object's forward axis; `size` is the height of
// one line in world units.
class WorldText : public Component {
public:
    std::string text;
    float size = 1.f;
    Color color;
    TextAnchor alignment = TextAnchor::MiddleCenter;
};

// ---- pointer events -------------------------------------------------------------------------------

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

// ---- controls -------------------------------------------------------------------------------------

// A push button: a click on its object (or a child of it) calls its listeners when interactable.
class Button : public Component, public IPointerClickHandler, public ISubmitHandler, public ICancelHandler {
public:
    Event onClick;
    bool interactable = true;
    // The page's main button, pressed by Enter (PLAY, CONTINUE, RETRY), and the button that
    // closes what shows, pressed by Escape.
    bool submit = false;
    bool cancel = false;

    void OnPointerClick(const PointerEventData& e) override;
    bool OnSubmit() override;
    bool OnCancel() override;
    // Clicks it from code (bots, bindings): same as a pointer click.
    void Press();
};

class Toggle;

// Keeps at most one of its toggles on (exactly one unless `allowSwitchOff`).
class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;
    // Switches every other toggle of the group off.
    void NotifyToggleOn(Toggle& toggle, bool sendCallback = true);
    bool AnyTogglesOn() const;
    // The live toggles of the group, in the order they joined it.
    std::vector<Toggle*> Toggles() const;
    void SetAllTogglesOff() { SetAllTogglesOff(true); }
    void SetAllTogglesOff(bool sendCallback);

private:
    friend class Toggle;
    std::vector<Ref<Toggle>> m_toggles;
};

// An on/off switch: a click flips it (in a group: switches it on, the others off) and the change
// event fires with the new value.
class Toggle : public Component, public IPointerClickHandler {
public:
    BoolEvent onValueChanged;
    bool interactable = true;
    // What shows the on state (the renderer hides it while off).
    Ref<Graphic> graphic;

    bool IsOn() const { return m_isOn; }
    void IsOn(bool on) { Set(on, true); }
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }
    ToggleGroup* Group() const { return m_group.Get(); }
    void Group(ToggleGroup* g);

    void OnPointerClick(const PointerEventData& e) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend void RegisterUIComponents();
    friend class ToggleGroup;
    void Set(bool on, bool sendCallback);
    bool m_isOn = true;
    Ref<ToggleGroup> m_group;
};

void RegisterUIComponents();

}  // namespace Platform
