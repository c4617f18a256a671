/*
 * Both ways out switch another page on before turning this one off by its own `type`; without a
 * page controller Skip does nothing, while Retry still asks for the reload.
 */
#include "game/pages/LosePage.h"

#include "engine/scene/Registry.h"
#include "game/framework/menu/PageController.h"
#include "game/pages/ReloadUnderMenu.h"

using namespace Platform;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;

void LosePage::Retry() { ReloadUnderMenu({type}); }

void LosePage::Skip() {
    PageController* pages = PageController::instance.Get();
    if (!pages) return;
    pages->TurnPageOn(PageType::PlayPage);
    pages->TurnPageOff(type);
}

SG_REGISTER_COMPONENT(LosePage, [](auto& t) {
    t.template Base<KestrelCore::Menu::Page>();
    t.Op("Retry", &LosePage::Retry);
    t.Op("Skip", &LosePage::Skip);
});
