/*
 * Mirrors the state of the play page onto the level's canvas each frame.
 */
#include "game/dressing/HudVisibility.h"

#include "game/framework/menu/PageController.h"
#include "engine/scene/Registry.h"

using namespace Platform;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;

void HudVisibility::LateUpdate() {
    Canvas* screen = canvas.Get();
    if (!screen) return;
    PageController* pages = PageController::instance.Get();
    // Without a page controller the screen counts as off.
    const bool on = pages && pages->PageIsOn(PageType::PlayPage);
    // Written only on a change.
    if (screen->Enabled() != on) screen->Enabled(on);
}

SG_REGISTER_COMPONENT(HudVisibility, [](auto& t) { t.Field("canvas", &HudVisibility::canvas); });
