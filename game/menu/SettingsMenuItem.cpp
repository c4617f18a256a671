/*
 * Awake links the item to its menu and button, and a click then passes through OnItemClick, which
 * first changes the menu's setting and then flips the item's own icon. The icon follows `isOn`
 * alone and is not read back from the menu, so the two agree only if they start in step; the
 * menu's Start sees to that.
 */
#include "game/menu/SettingsMenuItem.h"

#include "game/menu/SettingsMenu.h"
#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"

using namespace Platform;

void SettingsMenuItem::Awake() {
    img = GetComponent<Image>();
    trans = ObjRef(gameObject());
    if (Transform* parent = transform().Parent()) settingsMenu = parent->gameObject().GetComponent<SettingsMenu>();
    button = GetComponent<Button>();
    // Must be read before the menu's Start moves the main button to the end: the item at sibling 1
    // gets 0 here, but would get -1 afterwards.
    index = transform().GetSiblingIndex() - 1;
    if (Button* b = button.Get()) m_ClickListener = b->onClick.AddListener([this] { OnItemClick(); });
}

void SettingsMenuItem::OnDestroy() {
    if (Button* b = button.Get(); b && m_ClickListener >= 0) b->onClick.RemoveListener(m_ClickListener);
    m_ClickListener = -1;
}

void SettingsMenuItem::OnItemClick() {
    if (SettingsMenu* menu = settingsMenu.Get()) {
        if (index == 0) menu->Mute(!menu->Mute());
        // The menu's vibration switch, as the first item is its sound switch.
        if (index == menu->vibrationItem) menu->SetVibration();
    }
    Image* icon = img.Get();
    // True means the `off` icon is showing.
    if (isOn) {
        if (icon) icon->sprite = on;
        isOn = false;
    } else {
        if (icon) icon->sprite = off;
        isOn = true;
    }
}

SG_REGISTER_COMPONENT(SettingsMenuItem, [](auto& t) {
    t.Field("on", &SettingsMenuItem::on);
    t.Field("off", &SettingsMenuItem::off);
    t.Field("isOn", &SettingsMenuItem::isOn);
    t.Op("OnItemClick", &SettingsMenuItem::OnItemClick);
});
