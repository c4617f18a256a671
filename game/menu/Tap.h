#pragma once
// One tab of a tab group: a click on it makes it the chosen tab, the pointer leaving it recolours
// the others.
#include "engine/core/Component.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/core/Handle.h"

class TapGroup;

class Tap : public Platform::Component, public Platform::IPointerClickHandler, public Platform::IPointerExitHandler {
public:
    // Set before the tab's first frame: the registered group and the image on the tab's own object.
    Platform::Ref<TapGroup> tapGroup;
    Platform::Ref<Platform::Image> backGround;

    // Makes this the group's chosen tab, as a click on it does (for controls bound in scene data:
    // closing the shop chooses the home tab again).
    void Select();

    void Start() override;
    void OnPointerClick(const Platform::PointerEventData& e) override;
    void OnPointerExit(const Platform::PointerEventData& e) override;
};
