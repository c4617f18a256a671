/*
 * Joins the menu item's button to the stored ghost setting: Start shows the setting and subscribes
 * to the click, Switch flips it and passes the new value to the live runner.
 */
#include "game/ghost/GhostSwitch.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Controls.h"
#include "game/ghost/GhostRunner.h"
#include "game/menu/SettingsMenuItem.h"

using namespace Platform;

void GhostSwitch::Start() {
    // The item's switched look is the ghost turned off.
    if (SettingsMenuItem* item = GetComponent<SettingsMenuItem>(); item && Prefs::GetInt(GhostRunner::kShowKey, 1) == 0) {
        item->isOn = true;
        if (Image* icon = item->img.Get()) icon->sprite = item->off;
    }
    if (Button* b = GetComponent<Button>()) m_listener = b->onClick.AddListener([this] { Switch(); });
}

void GhostSwitch::OnDestroy() {
    // -1 means no listener was added.
    if (Button* b = GetComponent<Button>(); b && m_listener >= 0) b->onClick.RemoveListener(m_listener);
    m_listener = -1;
}

void GhostSwitch::Switch() {
    // The new value is the opposite of the stored one: a stored 0 gives true and writes 1.
    const bool show = Prefs::GetInt(GhostRunner::kShowKey, 1) == 0;
    Prefs::SetInt(GhostRunner::kShowKey, show ? 1 : 0);
    GhostRunner::ShowGhost(show);
}

SG_REGISTER_COMPONENT(GhostSwitch, [](auto& t) { t.Op("Switch", &GhostSwitch::Switch); });
