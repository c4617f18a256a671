#pragma once
// The fan-out settings menu of the main menu. Its main button (the first child) slides the items
// (the other children) out along `spacing` and back, fading them in and out and optionally
// spinning itself; the first item switches the menu's mute flag. Escape folds an open menu back, as
// a press of its main button does.
#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Controls.h"
#include "platform/Easing.h"
#include "platform/EventSystem.h"
#include "platform/Handle.h"
#include "platform/Math.h"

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
    // The flag also silences the whole game (the platform's master mute).
    void Mute(bool value);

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
    void SetVibration();

    void Start() override;
    void OnDestroy() override;
    // Takes the cancel key while expanded: the main button's press folds the menu.
    bool OnCancel() override;

private:
    int m_ToggleListener = -1;
};
