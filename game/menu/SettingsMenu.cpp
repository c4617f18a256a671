#include "game/menu/SettingsMenu.h"

#include <algorithm>

#include "engine/animation/Tween.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/input/Haptics.h"
#include "engine/scene/Registry.h"
#include "engine/store/Prefs.h"
#include "game/menu/SettingsMenuItem.h"

using namespace Platform;

Ref<SettingsMenu> SettingsMenu::instance;
const char* const SettingsMenu::MuteKey = "mute";
const char* const SettingsMenu::VibrationKey = "vibration";

namespace {
// The pulse that answers vibration being switched on.
constexpr int kSwitchedOnPulseMs = 60;

// Drives an item icon's alpha, leaving its colour alone.
TweenHandle FadeIcon(const Ref<Image>& img, float to, float duration) {
    return Tweens::Float(
        img, [img] { return img ? img->color.a : 0.f; },
        [img](float a) {
            if (Image* i = img.Get()) i->color.a = a;
        },
        to, duration);
}
}  // namespace

void SettingsMenu::Start() {
    // The player's choices of earlier runs, else the authored ones; in effect from the start.
    mute = Prefs::GetInt(MuteKey, mute ? 1 : 0) != 0;
    vibration = Prefs::GetInt(VibrationKey, vibration ? 1 : 0) != 0;
    Platform::AudioListener::Mute(mute);
    if (!instance) instance = this;

    Transform& self = transform();
    itemsCount = self.ChildCount() - 1;
    menuItems = std::vector<Ref<SettingsMenuItem>>(static_cast<size_t>(std::max(itemsCount, 0)));
    for (int32_t i = 0; i < itemsCount; ++i)
        menuItems[static_cast<size_t>(i)] = self.GetChild(i + 1)->gameObject().GetComponent<SettingsMenuItem>();
    // The switches show what is in effect: sound first, then vibration, off where nothing vibrates.
    ShowSwitched(0, mute);
    if (vibrationItem >= 0 && vibrationItem < itemsCount) {
        ShowSwitched(vibrationItem, !Vibration());
        if (!Haptics::Available())
            if (SettingsMenuItem* item = menuItems[static_cast<size_t>(vibrationItem)].Get())
                if (Button* b = item->button.Get()) b->interactable = false;
    }

    // The layout needs a main button first; without one the menu stays as it is.
    if (self.ChildCount() == 0) return;
    mainButton = self.GetChild(0)->gameObject().GetComponent<Button>();
    if (!mainButton) return;
    m_ToggleListener = mainButton->onClick.AddListener([this] { ToggleMenu(); });

    // Drawn last, so the button stays over the items that slide out from under it.
    Transform& button = mainButton->transform();
    button.SetAsLastSibling();
    // Taken in the menu's own space, which the button and the items share: when the layout moves
    // or scales the menu (a new window size), the items go with it, collapsed or out.
    const Vec3 p = button.LocalPosition();
    mainButtonPosition = Vec2(p.x, p.y);

    ResetPositions();
}

void SettingsMenu::OnDestroy() {
    if (Button* b = mainButton.Get(); b && m_ToggleListener >= 0) b->onClick.RemoveListener(m_ToggleListener);
    m_ToggleListener = -1;
}

void SettingsMenu::ResetPositions() {
    for (const Ref<SettingsMenuItem>& ref : menuItems)
        if (SettingsMenuItem* item = ref.Get())
            item->transform().LocalPosition(Vec3(mainButtonPosition.x, mainButtonPosition.y, 0.f));
}

bool SettingsMenu::OnCancel() {
    Button* button = mainButton.Get();
    if (!isExpanded || !button || !button->interactable) return false;
    button->Press();
    return true;
}

void SettingsMenu::ToggleMenu() {
    const bool wasExpanded = isExpanded;
    isExpanded = !isExpanded;

    for (int32_t i = 0; i < itemsCount; ++i) {
        SettingsMenuItem* item = menuItems[static_cast<size_t>(i)].Get();
        if (!item) continue;
        if (!wasExpanded) {
            const float step = static_cast<float>(i + 1);
            const Vec3 to(mainButtonPosition.x + step * spacing.x, mainButtonPosition.y + step * spacing.y, 0.f);
            Tweens::LocalMove(item->transform(), to, expandDuration).SetEase(expandEase);
            FadeIcon(item->img, 1.f, expandFadeDuration).From(0.f);
        } else {
            Tweens::LocalMove(item->transform(), Vec3(mainButtonPosition.x, mainButtonPosition.y, 0.f), collapseDuration)
                .SetEase(collapseEase);
            FadeIcon(item->img, 0.f, collapseFadeDuration);
        }
    }

    if (enableRotation)
        if (Button* b = mainButton.Get())
            Tweens::Rotate(b->transform(), Vec3(0.f, 0.f, 180.f), rotationDuration).SetEase(rotationEase).From(Vec3(0.f));
}

void SettingsMenu::OnItemClick(int index) {
    if (index == 0) Mute(!mute);
}

void SettingsMenu::SetSound() { Mute(!mute); }

void SettingsMenu::Mute(bool value) {
    mute = value;
    Platform::AudioListener::Mute(mute);
    Prefs::SetInt(MuteKey, mute ? 1 : 0);
}

bool SettingsMenu::Vibration() const { return vibration && Haptics::Available(); }

void SettingsMenu::SetVibration() {
    if (!Haptics::Available()) return;  // nothing to switch
    vibration = !vibration;
    Prefs::SetInt(VibrationKey, vibration ? 1 : 0);
    if (vibration) Haptics::Pulse(kSwitchedOnPulseMs);
}

void SettingsMenu::ShowSwitched(int32_t index, bool switched) {
    if (index < 0 || index >= itemsCount) return;
    SettingsMenuItem* item = menuItems[static_cast<size_t>(index)].Get();
    if (!item) return;
    // An item not switched keeps its authored look.
    item->isOn = switched;
    if (switched)
        if (Image* icon = item->img.Get()) icon->sprite = item->off;
}

SG_REGISTER_COMPONENT(SettingsMenu, [](auto& t) {
    t.Field("spacing", &SettingsMenu::spacing);
    t.Field("enableRotation", &SettingsMenu::enableRotation);
    t.Field("rotationDuration", &SettingsMenu::rotationDuration);
    t.Field("rotationEase", &SettingsMenu::rotationEase);
    t.Field("expandDuration", &SettingsMenu::expandDuration);
    t.Field("collapseDuration", &SettingsMenu::collapseDuration);
    t.Field("expandEase", &SettingsMenu::expandEase);
    t.Field("collapseEase", &SettingsMenu::collapseEase);
    t.Field("expandFadeDuration", &SettingsMenu::expandFadeDuration);
    t.Field("collapseFadeDuration", &SettingsMenu::collapseFadeDuration);
    t.Field("mute", &SettingsMenu::mute);
    t.Field("vibration", &SettingsMenu::vibration);
    t.Field("vibrationItem", &SettingsMenu::vibrationItem);
    t.Op("ToggleMenu", &SettingsMenu::ToggleMenu);
    t.Op("ResetPositions", &SettingsMenu::ResetPositions);
    t.Op("OnItemClick", &SettingsMenu::OnItemClick);
    t.Op("SetSound", &SettingsMenu::SetSound);
    t.Op("SetVibration", &SettingsMenu::SetVibration);
    t.Op("Mute", static_cast<void (SettingsMenu::*)(bool)>(&SettingsMenu::Mute));
});
