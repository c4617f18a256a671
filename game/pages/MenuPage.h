#pragma once
// The main menu: shows the level number the player has reached, starts the level when play is
// pressed, and opens the skin shop's panel.
#include "game/framework/menu/Page.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphics.h"
#include "engine/core/Handle.h"

class MenuPage : public KestrelCore::Menu::Page {
public:
    // Authored: shows "LEVEL n".
    Platform::Ref<Platform::Text> LevelText;
    // Authored: the skin shop's panel.
    Platform::ObjRef store;
    // The level number last shown.
    int level = 0;

    // Starts the level (the play button).
    void Play();
    // Opens the skin shop on top of the menu; the shop closes itself.
    void OpenShopMenu();

    void OnEnable() override;
};
