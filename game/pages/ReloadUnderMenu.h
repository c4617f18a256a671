#pragma once
// Back to the main menu with the running level loaded again behind the loading page, the pages
// given turned off: a retry after a loss, a quit from the pause page.
#include <initializer_list>

#include "game/framework/menu/PageType.h"

void ReloadUnderMenu(std::initializer_list<KestrelCore::Menu::PageType> leaving);
