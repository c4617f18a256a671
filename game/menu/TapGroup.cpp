/*
 * Start gathers the tabs found in the scene, and from then on every choice, by pointer or by code,
 * goes through Click. It records the chosen tab and repaints the rest, so the colours follow from
 * `selectedTab`.
 */
#include "game/menu/TapGroup.h"

#include "engine/core/GameObject.h"
#include "engine/core/Objects.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Graphics.h"
#include "game/menu/Tap.h"

using namespace Platform;

Ref<TapGroup> TapGroup::instance;

void TapGroup::Awake() {
    if (!instance) instance = this;
}

void TapGroup::Start() {
    for (Tap* tab : Object::FindObjectsOfType<Tap>()) Subscribe(*tab);
    // Comes after the subscriptions, so that this first repaint reaches the other tabs too.
    if (Tap* first = selectedTab.Get()) Click(*first);
}

void TapGroup::Subscribe(Tap& tab) { m_tabButtons.push_back(&tab); }

void TapGroup::Click(Tap& tab) {
    // Set before ResetButtons, which skips the chosen tab; otherwise the previous choice would
    // keep its selected colour.
    selectedTab = &tab;
    ResetButtons();
    if (Image* bg = Background(tab)) bg->color = selectedColor;
}

// A tab that has not had its first frame yet has no background set: its own image is the one.
Image* TapGroup::Background(Tap& tab) {
    if (!tab.backGround) tab.backGround = tab.GetComponent<Image>();
    return tab.backGround.Get();
}

void TapGroup::SetTab(Tap& _tap) { Click(_tap); }

void TapGroup::Exit(Tap& /*tab*/) { ResetButtons(); }

void TapGroup::ResetButtons() {
    Tap* chosen = selectedTab.Get();
    // With nothing chosen yet, the tabs keep the colours they have.
    if (!chosen) return;
    for (const Ref<Tap>& ref : m_tabButtons) {
        Tap* tab = ref.Get();
        if (!tab || tab == chosen) continue;
        if (Image* bg = Background(*tab)) bg->color = exitColor;
    }
}

SG_REGISTER_COMPONENT(TapGroup, [](auto& t) {
    t.Field("selectedColor", &TapGroup::selectedColor);
    t.Field("exitColor", &TapGroup::exitColor);
    t.Field("selectedTab", &TapGroup::selectedTab);
    t.Op("ResetButtons", &TapGroup::ResetButtons);
});
