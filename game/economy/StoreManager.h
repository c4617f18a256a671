#pragma once
// The skin shop's panel: knows every offer and which skin is chosen, stores the choice, and has the
// runner wear it. The main menu opens the panel by activating its object; the panel closes itself.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class Item;

class StoreManager : public Platform::Component {
public:
    // Every offer of the panel, in panel order.
    std::vector<Platform::Ref<Item>> items;
    // Index of the chosen skin.
    int32_t selectedItem = 0;

    // Makes a skin the current choice: every other offer is marked not chosen, the choice is stored
    // and the runner changes its skin at once.
    void Select(int32_t _currentSelection);
    // Hides the panel (its close control).
    void Close();

    // Each opening re-applies the stored choice. A stored choice that no offer stands for falls back
    // to skin 0.
    void OnEnable() override;
};
