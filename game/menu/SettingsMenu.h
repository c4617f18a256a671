#pragma once
// The fan-out settings menu of the main menu. Its main button (the first child) slides the items
// (the other children) out along `spacing` and back, fading them in and out and optionally
// spinning itself; the first item switches the menu's mute flag. Escape folds an open menu back, as
// a press of its main button does. The mute and vibration switches are remembered across restarts
// (prefs keys "mute" and "vibration"); vibration can only be on where the device has haptics.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Controls.h"
#include "engine/animation/Easing.h"
#include "engine/ui/EventSystem.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

class SettingsMenuItem;

class SettingsMenu : public Platform::Component, public Platform::ICancelHandler {
public:
    static Platform::Ref<SettingsMenu> instance;

    // Authored.
    Platform::Vec2 spacing{0.f, 0.f};
    bool enableRotation = false;
    float rotationDuration = 0.f;
    Platform::Ease rotationEase = Platform::Ease::Linear;
    float expandDuration = 0.f;
    float collapseDuration = 0.f;
    Platform::Ease expandEase = Platform::Ease::OutQuad;
    Platform::Ease collapseEase = Platform::Ease::OutQuad;
    float expandFadeDuration = 0.f;
    float collapseFadeDuration = 0.f;

    // Found before the first frame: the button on child 0 and the items on the other children.
    Platform::Ref<Platform::Button> mainButton;
    std::vector<Platform::Ref<SettingsMenuItem>> menuItems;

    bool mute = false;
    bool Mute() const { return mute; }
    // The flag also silences the whole game (the platform's master mute), and is stored at once.
    void Mute(bool value);

    // The vibration switch, stored under "vibration"; on until the player turns it off.
    bool vibration = true;
    // Which item is the vibration switch (-1: none); where the device cannot vibrate it shows
    // off and cannot be pressed.
    int32_t vibrationItem = -1;
    // Whether the game's cues should vibrate: the switch is on and the device can.
    bool Vibration() const;

    // Prefs keys of the two switches, 1 for on.
    static const char* const MuteKey;
    static const char* const VibrationKey;

    bool isExpanded = false;
    // The main button's x and y in the menu's own space (canvas units), taken before the first
    // frame; the items slide out from it along `spacing` in the same space.
    Platform::Vec2 mainButtonPosition{0.f, 0.f};
    int32_t itemsCount = 0;

    // Slides the items out (or back), fades them and spins the main button; its click calls it.
    void ToggleMenu();
    // Puts every item at the main button's position.
    void ResetPositions();
    // Switches the mute flag for the first item; the others do nothing.
    void OnItemClick(int index);
    void SetSound();
    // Switches vibration (stored at once); a short pulse says it is on.
    void SetVibration();

    void Start() override;
    void OnDestroy() override;
    // Takes the cancel key while expanded: the main button's press folds the menu.
    bool OnCancel() override;

private:
    // Shows item `index` switched from its authored look (its off icon) or not.
    void ShowSwitched(int32_t index, bool switched);

    int m_ToggleListener = -1;
};
