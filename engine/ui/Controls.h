#pragma once
// The UI's controls: push buttons, on/off toggles and groups keeping one toggle on. They take the
// event system's pointer and key events and fire their events (engine/ui/Event.h).
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Event.h"
#include "engine/ui/EventSystem.h"
#include "engine/core/Handle.h"

namespace Platform {

class Graphic;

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
    // What shows the on state: switched out of the picture while the toggle is off (Graphic::Shown).
    // Set before the toggle is enabled (as a scene sets it); a later change shows at the next switch.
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
    // Switches `graphic` out of the picture while the toggle is enabled and off, back in otherwise.
    void ShowState();
    bool m_isOn = true;
    Ref<ToggleGroup> m_group;
    Ref<Graphic> m_switchedOut;  // the graphic this toggle has switched out, if any
};

}  // namespace Platform
