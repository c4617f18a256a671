/*
 * Turns clicks, submit and cancel into button presses, and keeps the toggles of a group exclusive.
 * Toggle::Set settles its own state first, then has the group switch the others off through their
 * own Set, updates the graphic, and raises its event last. Enabling a toggle adds it to its
 * group's list and disabling removes it.
 */
#include "engine/ui/Controls.h"

#include <algorithm>

#include "engine/ui/Graphics.h"

namespace Platform {

// ---- controls ---------------------------------------------------------------------------------------------

void Button::OnPointerClick(const PointerEventData&) { Press(); }

// Click, submit and cancel all end here, so one test keeps a disabled button silent.
void Button::Press() {
    if (interactable && IsActiveAndEnabled()) onClick.Invoke();
}

bool Button::OnSubmit() {
    if (!submit || !interactable) return false;
    Press();
    return true;
}

bool Button::OnCancel() {
    if (!cancel || !interactable) return false;
    Press();
    return true;
}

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
    const bool allow = allowSwitchOff;
    // Without this, the last toggle's Set would find none on and switch itself back on.
    allowSwitchOff = true;
    const std::vector<Ref<Toggle>> members = m_toggles;  // callbacks may change the list
    for (auto& r : members)
        if (Toggle* t = r.Get()) t->Set(false, sendCallback);
    allowSwitchOff = allow;
}

void Toggle::Set(bool on, bool sendCallback) {
    // Kept to compare at the end: a refused switch-off returns to true and raises no event.
    const bool before = m_isOn;
    m_isOn = on;
    ToggleGroup* g = m_group.Get();
    if (g && g->IsActiveAndEnabled() && IsActiveAndEnabled()) {
        // In a group that must keep one toggle on, the last one on cannot be switched off.
        if (m_isOn || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
            // Must be on before the others are notified: each one's Set(false) asks whether any
            // toggle is on and would otherwise refuse.
            m_isOn = true;
            g->NotifyToggleOn(*this, sendCallback);
        }
    }
    ShowState();
    if (sendCallback && m_isOn != before) onValueChanged.Invoke(m_isOn);
}

void Toggle::ShowState() {
    Graphic* out = IsActiveAndEnabled() && !m_isOn ? graphic.Get() : nullptr;
    Graphic* was = m_switchedOut.Get();
    if (out == was) return;
    // The graphic's m_switchedOut is a count, so toggles can share one; each gives back the
    // graphic it counted, even after `graphic` has changed.
    if (was) --was->m_switchedOut;
    if (out) ++out->m_switchedOut;
    m_switchedOut = out;
}

void Toggle::Group(ToggleGroup* g) {
    if (ToggleGroup* old = m_group.Get())
        std::erase_if(old->m_toggles, [this](const Ref<Toggle>& r) { return r.Get() == this; });
    m_group = g;
    // An inactive toggle joins later, in OnEnable; joining now as well would list it twice.
    if (g && IsActiveAndEnabled()) {
        g->m_toggles.push_back(this);
        if (m_isOn) g->NotifyToggleOn(*this);
    }
}

void Toggle::OnEnable() {
    if (ToggleGroup* g = m_group.Get()) {
        g->m_toggles.push_back(this);
        if (m_isOn && g->IsActiveAndEnabled()) g->NotifyToggleOn(*this);
    }
    ShowState();
}

void Toggle::OnDisable() {
    if (ToggleGroup* g = m_group.Get())
        std::erase_if(g->m_toggles, [this](const Ref<Toggle>& r) { return r.Get() == this; });
    ShowState();
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (interactable && IsActiveAndEnabled()) IsOn(!m_isOn);
}

}  // namespace Platform
