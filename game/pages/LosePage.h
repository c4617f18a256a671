#pragma once
// The screen after a loss: retries the level behind the loading page, or goes back to the play
// overlay.
#include "game/framework/menu/Page.h"

class LosePage : public KestrelCore::Menu::Page {
public:
    // Main menu on, the lost level reloaded behind the loading page, this page off.
    void Retry();
    // Play overlay on, this page off; nothing in the level is restarted.
    void Skip();
};
