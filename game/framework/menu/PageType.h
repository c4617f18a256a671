#pragma once
// The screens of the game, each the key of one page in the page controller's registry. The
// enumerator names are what log lines and scene data use.
#include <cstdint>

namespace KestrelCore::Menu {

enum class PageType : int32_t {
    None = 0,          // no page: turning it on or off does nothing
    Loading = 1,       // shown while a scene loads
    PlayPage = 2,      // the overlay during a level
    MainMenuPage = 3,  // the main menu
    LosePage = 4,      // the screen after a loss
    WiningPage = 5,    // the screen after a win
    PausePage = 6,     // over the play overlay while a level is paused
};

// Makes the enumerator names known to scene data and to log texts (idempotent).
void RegisterPageTypeNames();

}  // namespace KestrelCore::Menu
