#include "pages/MenuPage.h"

#include <string>

#include "level/GameController.h"
#include "level/Key.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"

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
