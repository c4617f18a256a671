#include "game/economy/Item.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphics.h"
#include "game/economy/CoinsManager.h"
#include "game/economy/StoreManager.h"

using namespace Platform;

std::string Item::OwnershipKey() const { return std::to_string(index) + gameObject().Name(); }

void Item::Start() {
    if (priceText) priceText->text = std::to_string(price);
    purchased = Prefs::GetInt(OwnershipKey(), 0) != 0;
    if (purchased && priceHolder) priceHolder->SetActive(false);
    if (button)
        button->onClick.AddListener([self = Ref<Item>(this)] {
            if (self) self->Purshase();
        });
}

void Item::Purshase() {
    if (purchased) {
        Select(true);
        return;
    }
    CoinsManager* wallet = CoinsManager::instance.Get();
    // Without a wallet there is nothing to pay with: the tap does nothing, as when it cannot pay.
    if (!wallet || !CoinsManager::CanSpendCoins(price)) return;
    // The coins and the ownership flag reach the disk in one commit, before anything is shown: a
    // crash can neither take the coins without the skin nor give the skin for free. An offer that
    // another copy of the game on the same data folder has bought since costs nothing again.
    const std::string key = OwnershipKey();
    PrefsStore::Batch owned;
    owned.Update([key](PrefsStore::Entries& e) {
        if (e.GetInt(key, 0) != 0) return false;
        e.SetInt(key, 1);
        return true;
    });
    try {
        // Refused when the stored coins (another copy may have spent some) fall short, or when the
        // offer is owned already.
        if (!wallet->SpendCoins(price, owned) && Prefs::GetInt(key, 0) == 0) return;
    } catch (const PrefsError& e) {
        // Nothing was stored and nothing has changed: the player keeps the coins and may tap again.
        Log::Warning("Item: the purchase of " + key + " was not stored: " + e.what());
        return;
    }
    purchased = true;
    if (priceHolder) priceHolder->SetActive(false);
    Select(true);
}

void Item::Select(bool _select) {
    if (_select) {
        if (backGround) backGround->color = unlockColor;
        if (priceHolder) priceHolder->SetActive(false);
        if (storeManager) storeManager->Select(index);
    } else {
        if (backGround) backGround->color = lockColor;
    }
}

SG_REGISTER_COMPONENT(Item, [](auto& t) {
    t.Field("storeManager", &Item::storeManager);
    t.Field("button", &Item::button);
    t.Field("price", &Item::price);
    t.Field("priceHolder", &Item::priceHolder);
    t.Field("priceText", &Item::priceText);
    t.Field("backGround", &Item::backGround);
    t.Field("unlockColor", &Item::unlockColor);
    t.Field("lockColor", &Item::lockColor);
    t.Field("index", &Item::index);
    t.Op("Purshase", &Item::Purshase);
    t.Op("Select", &Item::Select);
});
