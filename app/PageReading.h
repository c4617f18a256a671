#pragma once
// Reading the screens as a player reads them: a page showing, a page settled (on, no transition
// running), the main menu leaving for play, a number on a text. Shared by the bot, which acts on
// what it reads, and the replay's outcome watcher, which only reports it.
#include <string>

#include "game/framework/menu/Page.h"
#include "game/pages/MenuPage.h"

namespace StopGo {

// The last whole number in a text ("LEVEL 12" -> 12), or false when it holds none.
bool LastNumber(const std::string& text, int& out);

inline bool Showing(const Platform::Component* page) { return page && page->gameObject().ActiveInHierarchy(); }

// On, and no transition running.
bool Settled(const KestrelCore::Menu::Page* page);

// Whether no page of the page controller is in a transition.
bool PagesSettled();

// The main menu is gone or on its way out: play has begun.
bool MenuLeft(const MenuPage* menu);

}  // namespace StopGo
