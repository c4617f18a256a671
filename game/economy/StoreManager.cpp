#include "game/economy/StoreManager.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"
#include "engine/store/Prefs.h"
#include "game/economy/Item.h"
#include "game/economy/PlayerCharacters.h"
#include "game/framework/data/Key.h"

using namespace Platform;

void StoreManager::OnEnable() {
    selectedItem = Prefs::GetInt(Key::CurrentSkin, 0);
    // Only skins that an offer stands for can be chosen; anything else (a store written by a build
    // with more skins, or damaged) falls back to the first-start skin, and is stored as such.
    bool offered = false;
    for (const Ref<Item>& item : items)
        if (item && item->index == selectedItem) offered = true;
    if (!offered) selectedItem = 0;
    Select(selectedItem);
}

void StoreManager::Select(int32_t _currentSelection) {
    // The offer being chosen keeps the colour it has; Item::Select(true) sets it when a tap chose it.
    for (const Ref<Item>& item : items)
        if (item && item->index != _currentSelection) item->Select(false);
    selectedItem = _currentSelection;
    Prefs::SetInt(Key::CurrentSkin, _currentSelection);
    if (PlayerCharacters* runner = PlayerCharacters::instance.Get()) runner->Select(_currentSelection);
}

void StoreManager::Close() { gameObject().SetActive(false); }

SG_REGISTER_COMPONENT(StoreManager, [](auto& t) {
    t.Field("items", &StoreManager::items);
    t.Op("Select", &StoreManager::Select);
    t.Op("Close", &StoreManager::Close);
});
