/*
 * Forwards pointer events to the tab group, which holds the selection and does all the colouring.
 */
#include "game/menu/Tap.h"

#include "game/menu/TapGroup.h"
#include "engine/scene/Registry.h"

using namespace Platform;

void Tap::Start() {
    // Replaces a group set in scene data with the registered one, even when that is null.
    tapGroup = TapGroup::instance;
    backGround = GetComponent<Image>();
}

void Tap::OnPointerClick(const PointerEventData&) { Select(); }

void Tap::Select() {
    // Before the tab's first frame the group is the registered one.
    TapGroup* group = tapGroup ? tapGroup.Get() : TapGroup::instance.Get();
    if (group) group->Click(*this);
}

void Tap::OnPointerExit(const PointerEventData&) {
    // Unlike Select, this has no fallback to the registered group.
    if (TapGroup* group = tapGroup.Get()) group->Exit(*this);
}

SG_REGISTER_COMPONENT(Tap, [](auto& t) {
    t.Field("tapGroup", &Tap::tapGroup);
    t.Field("backGround", &Tap::backGround);
    t.Op("Select", &Tap::Select);
});
