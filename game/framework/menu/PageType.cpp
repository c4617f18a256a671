/*
 * Pairs each page type with the name scene data uses for it; a new enumerator needs a line here
 * before a name lookup can find it.
 */
#include "game/framework/menu/PageType.h"

#include "engine/scene/Registry.h"

namespace KestrelCore::Menu {

void RegisterPageTypeNames() {
    Platform::Registry::Enum<PageType>({
        {"None", PageType::None},
        {"Loading", PageType::Loading},
        {"PlayPage", PageType::PlayPage},
        {"MainMenuPage", PageType::MainMenuPage},
        {"LosePage", PageType::LosePage},
        {"WiningPage", PageType::WiningPage},
        {"PausePage", PageType::PausePage},
    });
}

}  // namespace KestrelCore::Menu
