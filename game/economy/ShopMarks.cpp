#include "game/economy/ShopMarks.h"

#include "engine/animation/Tween.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphics.h"
#include "game/economy/CoinsManager.h"
#include "game/economy/Item.h"
#include "game/economy/StoreManager.h"

using namespace Platform;

void ShopMarks::Start() {
    StoreManager* panel = store.Get();
    if (!panel) return;
    m_Items.clear();
    for (const Ref<Item>& ref : panel->items) {
        Item* item = ref.Get();
        if (!item) continue;
        m_Items.push_back({ref, Owned(*item), false, item->transform().LocalPosition(), 0.f});
        if (item->button) {
            const size_t k = m_Items.size() - 1;
            // The tap is judged in LateUpdate, after the offer's own handler has bought or refused,
            // whichever of the two handlers runs first.
            item->button->onClick.AddListener([self = Ref<ShopMarks>(this), k] {
                if (self && k < self->m_Items.size()) self->m_Items[k].tapped = true;
            });
        }
    }
}

// The free starting skin is owned from the first launch, bought or not.
bool ShopMarks::Owned(const Item& item) { return item.purchased || item.price == 0; }

bool ShopMarks::Shaking(int k) const {
    return k >= 0 && k < static_cast<int>(m_Items.size()) && m_Items[k].shakeLeft > 0.f;
}

void ShopMarks::LateUpdate() {
    StoreManager* panel = store.Get();
    if (!panel) return;
    for (Watched& w : m_Items) {
        Item* item = w.item.Get();
        if (!item) continue;
        w.shakeLeft -= Time::UnscaledDeltaTime();
        if (w.tapped) {
            w.tapped = false;
            // A tap that took an owned skin (the free starting one too) is a choice, not a purchase.
            if (Owned(*item) && !w.purchased) {
                if (purchaseSound) purchaseSound->Play();
            } else if (!item->purchased && !CoinsManager::CanSpendCoins(item->price)) {
                if (denySound) denySound->Play();
                if (w.shakeLeft <= 0.f) {
                    // Out and back twice, ending where it stands.
                    w.shakeLeft = shakeSeconds;
                    item->transform().LocalPosition(w.home);
                    Tweens::LocalMove(item->transform(), w.home + Vec3(shakeDistance, 0.f, 0.f), shakeSeconds / 4.f)
                        .SetLoops(4, LoopType::Yoyo)
                        .SetIgnoreTimeScale();
                }
            }
        }
        w.purchased = Owned(*item);
        Mark(w, item->index == panel->selectedItem);
    }
}

void ShopMarks::Mark(Watched& w, bool equipped) {
    Item* item = w.item.Get();
    Transform& t = item->transform();
    if (Transform* mark = t.Find(equippedMark); mark && mark->gameObject().ActiveSelf() != equipped)
        mark->gameObject().SetActive(equipped);
    const bool owned = w.purchased && !equipped;
    // A mark takes the price tag's place.
    if (GameObject* tag = item->priceHolder.Get(); tag && (equipped || owned) && tag->ActiveSelf()) tag->SetActive(false);
    if (Transform* mark = t.Find(ownedMark); mark && mark->gameObject().ActiveSelf() != owned)
        mark->gameObject().SetActive(owned);
    // The worn offer in its chosen colour, as a tap that chose it leaves it.
    if (equipped && item->backGround) item->backGround->color = item->unlockColor;
}

SG_REGISTER_COMPONENT(ShopMarks, [](auto& t) {
    t.Field("store", &ShopMarks::store);
    t.Field("equippedMark", &ShopMarks::equippedMark);
    t.Field("ownedMark", &ShopMarks::ownedMark);
    t.Field("denySound", &ShopMarks::denySound);
    t.Field("purchaseSound", &ShopMarks::purchaseSound);
    t.Field("shakeDistance", &ShopMarks::shakeDistance);
    t.Field("shakeSeconds", &ShopMarks::shakeSeconds);
});
