#pragma once
// The settings menu's ghost switch: on the menu item's object, beside its SettingsMenuItem (which
// swaps the icon on each tap). It shows the stored choice (prefs "ghost", 1 when absent) at the
// start, and a tap turns the ghost of the best run off or back on at once and stores the choice.
#include "engine/core/Component.h"

class GhostSwitch : public Platform::Component {
public:
    void Start() override;
    void OnDestroy() override;
    // The item was tapped.
    void Switch();

private:
    int m_listener = -1;
};
