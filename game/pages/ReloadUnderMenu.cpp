#include "game/pages/ReloadUnderMenu.h"

#include "engine/scene/Scenes.h"
#include "game/framework/menu/PageController.h"
#include "game/framework/scene/SceneController.h"

using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;
using KestrelCore::Scene::SceneController;

void ReloadUnderMenu(std::initializer_list<PageType> leaving) {
    PageController* pages = PageController::instance.Get();
    // The main menu comes on first, so it is already up when the loading page leaves.
    if (pages) pages->TurnPageOn(PageType::MainMenuPage);
    if (SceneController* scenes = SceneController::instance.Get())
        scenes->Load(Platform::SceneManager::GetActiveScene().buildIndex, PageType::Loading, true);
    if (pages)
        for (PageType page : leaving) pages->TurnPageOff(page);
}
