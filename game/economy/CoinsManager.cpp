#include "game/economy/CoinsManager.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/animation/Tween.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Objects.h"
#include "engine/core/Random.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/Scenes.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Graphics.h"
#include "game/framework/data/Key.h"

using namespace Platform;

Ref<CoinsManager> CoinsManager::instance;
int32_t CoinsManager::coins = 0;

namespace {
// Takes `amount` off the stored count inside the transaction; refuses the batch when the stored
// count (which another copy of the game may have changed) does not cover it.
PrefsStore::Batch Spend(int32_t amount) {
    PrefsStore::Batch batch;
    batch.Update([amount](PrefsStore::Entries& e) {
        const int64_t left = static_cast<int64_t>(e.GetInt(Key::Coins, 0)) - amount;
        if (left < 0 || left > std::numeric_limits<int32_t>::max()) return false;
        e.SetInt(Key::Coins, static_cast<int>(left));
        return true;
    });
    return batch;
}
}  // namespace

void CoinsManager::Awake() {
    // A second wallet leaves the registered one in place and keeps to itself.
    if (!instance) instance = Ref<CoinsManager>(this);
    LoadCoins();
    UpdateCoinsText();
}

int32_t CoinsManager::GetCoins() { return coins; }

bool CoinsManager::CanSpendCoins(int32_t _amount) { return coins >= _amount; }

void CoinsManager::AddCoins(int32_t _amount) {
    // A change applied to the stored count, held at the ends of the 32-bit range; the wallet then
    // shows what the store holds, coins other copies of the game paid in included.
    Prefs::Commit(PrefsStore::Batch().AddInt(Key::Coins, _amount, 0));
    Refresh();
}

bool CoinsManager::SpendCoins(int32_t _amount) {
    const bool spent = Prefs::Commit(Spend(_amount));
    Refresh();
    return spent;
}

bool CoinsManager::SpendCoins(int32_t _amount, const PrefsStore::Batch& alsoStored) {
    PrefsStore::Batch batch = Spend(_amount);
    batch.Append(alsoStored);
    // A failed commit throws before anything here has changed.
    const bool spent = Prefs::CommitNow(batch);
    Refresh();
    return spent;
}

void CoinsManager::Refresh() {
    LoadCoins();
    UpdateCoinsText();
}

void CoinsManager::UpdateCoinsText() {
    if (coinsText) coinsText->text = std::to_string(coins);
}

void CoinsManager::LoadCoins() { coins = Prefs::GetInt(Key::Coins, 0); }

// Writes the count back as a total; the game's own changes go through AddCoins and SpendCoins.
void CoinsManager::SaveCoins() { Prefs::SetInt(Key::Coins, coins); }

int32_t CoinsManager::GetFirstDigitFromNumber(int32_t _nmb) {
    const std::string digits = std::to_string(std::llabs(static_cast<long long>(_nmb)));
    return digits.front() - '0';
}

void CoinsManager::PrepareCoins() {
    GameObject* proto = animatedCoinsTemplate.root.Get();
    if (!proto) {
        Log::Warning("CoinsManager: no coin template to fill the pool with");
        return;
    }
    for (int32_t i = 0; i < maxCoins; ++i) {
        // Copied where the template stands, under the wallet.
        GameObject* coin = Object::Instantiate(*proto, proto->transform().Position(),
                                                         proto->transform().Rotation(), &transform());
        coin->SetActive(false);
        coinsQueue.push(ObjRef(coin));
    }
}

void CoinsManager::Animate() {
    const Vec3 p = transform().Position();
    if (maxCoins < 1) return;
    for (int32_t i = 0; i < maxCoins; ++i) {
        if (coinsQueue.empty()) continue;
        GameObject* coin = coinsQueue.front().Get();
        coinsQueue.pop();
        if (!coin) continue;  // destroyed behind the pool's back: drop it
        coin->SetActive(true);
        const float dx = Random::Range(-spread, spread);
        const float dy = Random::Range(-spread, spread);
        coin->transform().Position(Vec3(p.x + dx, p.y + dy, p.z));
        Fly(*coin);
    }
}

void CoinsManager::SpawnCoins() {
    if (coinsQueue.empty()) return;
    GameObject* coin = coinsQueue.front().Get();
    coinsQueue.pop();
    if (!coin) return;
    coin->SetActive(true);
    coin->transform().Position(transform().Position());
    Fly(*coin);
}

void CoinsManager::Fly(GameObject& coin) {
    const float duration = Random::Range(minAnimDuration, maxAnimDuration);
    const Vec3 end = target ? target->transform().Position() : transform().Position();
    Tweens::Move(coin.transform(), end, duration)
        .SetEase(easeType)
        .OnComplete([self = Ref<CoinsManager>(this), ref = ObjRef(coin)] {
            GameObject* c = ref.Get();
            if (!c) return;
            c->SetActive(false);
            if (self) self->coinsQueue.push(ref);
        });
}

void CoinsManager::SpawnOne(const Template& _obj) {
    GameObject* proto = _obj.root.Get();
    if (!proto) {
        Log::Warning("CoinsManager: no template for the floating text");
        return;
    }
    GameObject* copy = Object::Instantiate(*proto, transform().Position(), Quat(1.f, 0.f, 0.f, 0.f),
                                                     &transform());
    // The text's layout rectangle is the copy's root transform; a root without a text still rises.
    Transform& rect = copy->GetComponent<Text>() ? copy->GetComponent<Text>()->transform() : copy->transform();
    Tweens::LocalMove(rect, Vec3(0.f, 100.f, 0.f), 0.5f).OnComplete([ref = ObjRef(copy)] {
        if (GameObject* c = ref.Get()) Object::Destroy(c);
    });
}

void CoinsManager::SpawnOne(const std::string& _obj) {
    Template t;
    try {
        t = Templates::Load(_obj);
    } catch (const SceneError& e) {
        Log::Warning(std::string("CoinsManager: ") + e.what());
        return;
    }
    SpawnOne(t);
}

void CoinsManager::TweenCoinsText() {
    if (!coinsText) return;
    Tweens::Scale(coinsText->transform(), Vec3(1.2f, 1.2f, 1.2f), spread * 0.5f);
}

SG_REGISTER_COMPONENT(CoinsManager, [](auto& t) {
    t.Field("coinsText", &CoinsManager::coinsText);
    t.Field("animatedCoinsTemplate", &CoinsManager::animatedCoinsTemplate);
    t.Field("target", &CoinsManager::target);
    t.Field("maxCoins", &CoinsManager::maxCoins);
    t.Field("minAnimDuration", &CoinsManager::minAnimDuration);
    t.Field("maxAnimDuration", &CoinsManager::maxAnimDuration);
    t.Field("easeType", &CoinsManager::easeType);
    t.Field("spread", &CoinsManager::spread);
    t.Op("AddCoins", &CoinsManager::AddCoins);
    t.Op("SpendCoins", static_cast<bool (CoinsManager::*)(int32_t)>(&CoinsManager::SpendCoins));
    t.Op("UpdateCoinsText", &CoinsManager::UpdateCoinsText);
    t.Op("LoadCoins", &CoinsManager::LoadCoins);
    t.Op("SaveCoins", &CoinsManager::SaveCoins);
    t.Op("GetFirstDigitFromNumber", &CoinsManager::GetFirstDigitFromNumber);
    t.Op("PrepareCoins", &CoinsManager::PrepareCoins);
    t.Op("Animate", &CoinsManager::Animate);
    t.Op("SpawnCoins", &CoinsManager::SpawnCoins);
    t.Op("SpawnOne", static_cast<void (CoinsManager::*)(const std::string&)>(&CoinsManager::SpawnOne));
    t.Op("TweenCoinsText", &CoinsManager::TweenCoinsText);
});
