#include "game/pages/MenuPage.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "engine/store/Prefs.h"
#include "game/framework/data/Key.h"
#include "game/level/GameController.h"

using namespace Platform;

void MenuPage::OnEnable() {
    Page::OnEnable();
    // The number shown to the player, which keeps counting past the last level.
    level = Prefs::GetInt(Key::LevelUI, 1);
    if (LevelText) LevelText->text = "LEVEL " + std::to_string(level);
}

void MenuPage::Play() {
    // The level scene's controller does the starting, and turns this page off.
    if (GameController* game = GameController::instance.Get()) game->StartTheGame();
    Log::Info("Play");
}

void MenuPage::OpenShopMenu() {
    if (GameObject* panel = store.Get()) panel->SetActive(true);
}

SG_REGISTER_COMPONENT(MenuPage, [](auto& t) {
    t.template Base<KestrelCore::Menu::Page>();
    t.Field("LevelText", &MenuPage::LevelText);
    t.Field("store", &MenuPage::store);
    t.Op("Play", &MenuPage::Play);
    t.Op("OpenShopMenu", &MenuPage::OpenShopMenu);
});
