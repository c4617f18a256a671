#pragma once
// One item of the settings menu: a tap switches its own icon between the `off` and `on` sprites,
// and the first item also switches the menu's mute flag, the menu's vibration item its vibration.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphics.h"
#include "engine/core/Handle.h"

class SettingsMenu;

class SettingsMenuItem : public Platform::Component {
public:
    // Found at creation on the item's own object (the transform's object for `trans`).
    Platform::Ref<Platform::Image> img;
    Platform::ObjRef trans;

    // Authored: the icon after a tap that switches the item off, and after one that switches it on.
    Platform::Sprite on;
    Platform::Sprite off;

    bool isOn = false;
    // The menu on the parent object and the button on the item's own object, found at creation.
    Platform::Ref<SettingsMenu> settingsMenu;
    Platform::Ref<Platform::Button> button;
    // Position among the menu's items: the sibling position minus 1 (the main button comes first).
    int32_t index = 0;

    // The item button's click.
    void OnItemClick();

    void Awake() override;
    void OnDestroy() override;

private:
    int m_ClickListener = -1;
};
