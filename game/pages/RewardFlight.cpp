/*
 * Plays the reward as a count of landings. OnEnable resets that count and starts Fly, which
 * launches the coins one by one; each tween's completion raises m_Landed and has Show work out
 * both figures from it. Settle cuts this short when the page is turning off or gets disabled, and
 * sets m_Landed to the full number, which marks the showing as finished for Update and for late
 * landings.
 */
#include "game/pages/RewardFlight.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/animation/Tween.h"
#include "engine/core/GameObject.h"
#include "engine/core/Objects.h"
#include "engine/scene/Registry.h"
#include "game/economy/CoinsManager.h"
#include "game/pages/WinPage.h"

using namespace Platform;

void RewardFlight::OnEnable() {
    // The win page sets its reward in its own OnEnable, which has to run before this one for the
    // figure to be this showing's.
    const WinPage* win = page.Get();
    const int reward = win ? win->CollectedCoins() : 0;
    m_Landed = 0;
    m_Reward = reward;
    m_Flying.clear();
    Show(reward, CoinsManager::GetCoins());
    StartSequence(Fly(reward, CoinsManager::GetCoins()));
}

void RewardFlight::Update() {
    const WinPage* win = page.Get();
    // Settle raises m_Landed to the limit, so this condition holds at most once per showing.
    if (m_Landed < std::max(coins, 1) && win && win->targetState() == std::optional<std::string>("Off")) Settle();
}

void RewardFlight::OnDisable() { Settle(); }

void RewardFlight::Settle() {
    // Continue pressed while the coins fly: they go, and the wallet shows what it holds rather than
    // the figure the count-up had reached.
    StopAllSequences();
    // The sequences are stopped first, so that Fly adds no coin after this sweep.
    for (const ObjRef& ref : m_Flying)
        if (GameObject* c = ref.Get()) Object::Destroy(c);
    m_Flying.clear();
    m_Landed = std::max(coins, 1);
    if (count) count->text = std::to_string(m_Reward);
    if (CoinsManager* w = CoinsManager::instance.Get()) w->Refresh();
    else if (wallet) wallet->text = std::to_string(CoinsManager::GetCoins());
}

void RewardFlight::Show(int reward, int total) {
    const int n = std::max(coins, 1);
    // Each landing brings its share; the last one the rest.
    const int shown = m_Landed >= n ? reward : reward / n * m_Landed;
    if (count) count->text = std::to_string(shown);
    // `total` already contains the reward, so it is taken out and the landed share put back: 500
    // stored with 36 of 125 landed shows 411.
    if (wallet) wallet->text = std::to_string(total - reward + shown);
}

Sequence RewardFlight::Fly(int reward, int total) {
    co_await WaitSeconds{delay};
    Transform* start = from.GetTransform();
    Transform* end = to.GetTransform();
    const int n = std::max(coins, 1);
    // Without both end points and a coin template nothing can fly, so the final figures appear at
    // once.
    if (!start || !end || !coin) {
        m_Landed = n;
        Show(reward, total);
        co_return;
    }
    for (int k = 0; k < n; ++k) {
        GameObject* copy = Object::Instantiate(coin, start->Position(), Quat(1.f, 0.f, 0.f, 0.f), &transform());
        if (copy) {
            m_Flying.push_back(ObjRef(*copy));
            Tweens::Move(copy->transform(), end->Position(), flightSeconds)
                .SetEase(Ease::InQuad)
                .OnComplete([self = Ref<RewardFlight>(this), ref = ObjRef(*copy), reward, total] {
                    if (GameObject* c = ref.Get()) Object::Destroy(c);
                    RewardFlight* f = self.Get();
                    // The component may be gone, disabled or settled by the time a coin arrives;
                    // such a landing must not overwrite the final figures.
                    if (!f || !f->IsActiveAndEnabled() || f->m_Landed >= std::max(f->coins, 1)) return;
                    ++f->m_Landed;
                    f->Show(reward, total);
                    if (f->tick) f->tick->Play();
                });
        } else {
            // A copy that could not be made counts as landed, or the count would never reach the
            // full reward.
            ++m_Landed;
            Show(reward, total);
        }
        co_await WaitSeconds{stagger};
    }
}

SG_REGISTER_COMPONENT(RewardFlight, [](auto& t) {
    t.Field("page", &RewardFlight::page);
    t.Field("from", &RewardFlight::from);
    t.Field("to", &RewardFlight::to);
    t.Field("coin", &RewardFlight::coin);
    t.Field("count", &RewardFlight::count);
    t.Field("wallet", &RewardFlight::wallet);
    t.Field("tick", &RewardFlight::tick);
    // Each coin is an object in flight: a count past a few hundred only stalls the win page.
    t.Within("coins", &RewardFlight::coins, 0, 200);
    t.Field("delay", &RewardFlight::delay);
    t.Field("stagger", &RewardFlight::stagger);
    t.Field("flightSeconds", &RewardFlight::flightSeconds);
});
