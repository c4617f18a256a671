/*
 * Both buttons swap pages through the shared page controller, turning the replacement on before
 * this page goes off; only the retry also reloads the active scene.
 */
#include "pages/LosePage.h"

#include "framework/menu/PageController.h"
#include "framework/scene/SceneController.h"
#include "platform/Engine.h"
#include "platform/Registry.h"

using namespace Platform;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;
using KestrelCore::Scene::SceneController;

void LosePage::Retry() {
    PageController* pages = PageController::instance.Get();
    // The main menu comes on first, so it is already up when the loading page leaves.
    if (pages) pages->TurnPageOn(PageType::MainMenuPage);
    // The reload does not hang on the page controller: without one the level still restarts, only
    // with no page switched around it.
    if (SceneController* scenes = SceneController::instance.Get())
        scenes->Load(SceneManager::GetActiveScene().buildIndex, PageType::Loading, true);
    if (pages) pages->TurnPageOff(type);
}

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
