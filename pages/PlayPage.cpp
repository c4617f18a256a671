/*
 * Carries out the two actions of the in-level overlay by passing them on to shared controllers:
 * Replay goes to the page and scene controllers, Skip to the game controller. A controller that is
 * absent is passed over silently.
 */
#include "pages/PlayPage.h"

#include "framework/menu/PageController.h"
#include "framework/scene/SceneController.h"
#include "level/GameController.h"
#include "platform/Engine.h"
#include "platform/Registry.h"

using namespace Platform;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;
using KestrelCore::Scene::SceneController;

Ref<PlayPage> PlayPage::instance;

void PlayPage::Awake() {
    if (!instance) instance = Ref<PlayPage>(this);
}

void PlayPage::Replay() {
    if (PageController* pages = PageController::instance.Get()) pages->TurnPageOn(PageType::PlayPage);
    // The running level again, at once: no loading page, and the overlay stays where it is.
    if (SceneController* scenes = SceneController::instance.Get())
        scenes->Load(SceneManager::GetActiveScene().buildIndex, PageType::None, false);
}

void PlayPage::Skip() {
    // PlayerWin also pauses the clock, drops a pending loss and, a second later, moves the level
    // counters on.
    if (GameController* game = GameController::instance.Get()) game->PlayerWin();
}

SG_REGISTER_COMPONENT(PlayPage, [](auto& t) {
    t.template Base<KestrelCore::Menu::Page>();
    t.Op("Replay", &PlayPage::Replay);
    t.Op("Skip", &PlayPage::Skip);
});
