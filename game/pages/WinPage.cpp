#include "game/pages/WinPage.h"

#include <string>

#include "engine/core/Random.h"
#include "engine/scene/Registry.h"
#include "engine/scene/Scenes.h"
#include "engine/store/Analytics.h"
#include "game/economy/CoinsManager.h"
#include "game/framework/menu/PageController.h"
#include "game/framework/scene/SceneController.h"
#include "game/level/GameController.h"

using namespace Platform;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;
using KestrelCore::Scene::SceneController;

namespace {
// The reward of a showing that follows no win: 120 to 323 coins, as a win pays.
constexpr int kMinReward = 120;
constexpr int kRewardUpperExcluded = 324;
// The count-up shows 1 to this many before the final figure.
constexpr int kCountSteps = 20;
}  // namespace

void WinPage::OnEnable() {
    Page::OnEnable();
    CoinsManager* wallet = CoinsManager::instance.Get();
    GameController* game = GameController::instance.Get();
    if (game && game->TakeReward(m_CollectedCoins)) {
        // The win's reward, stored with its level counters: the wallet shows what the store holds.
        if (wallet) wallet->Refresh();
    } else {
        // Every other showing draws and pays a reward of its own; it is in the wallet (and stored)
        // at once.
        m_CollectedCoins = Random::Range(kMinReward, kRewardUpperExcluded);
        if (wallet) wallet->AddCoins(m_CollectedCoins);
    }
    if (coinsText) coinsText->text = std::to_string(m_CollectedCoins);
}

void WinPage::Continue() {
    GameController* game = GameController::instance.Get();
    // The game controller has already advanced its counters: this is the level to play next.
    const int next = game ? game->NextLevel() : 1;
    AnalyticsEvents::GameFinished(true, m_CollectedCoins, std::to_string(next));
    PageController* pages = PageController::instance.Get();
    if (pages) pages->TurnPageOn(PageType::MainMenuPage);
    if (SceneController* scenes = SceneController::instance.Get()) scenes->Load(next, PageType::Loading, false);
    if (pages) pages->TurnPageOff(type);
}

void WinPage::AnimateCoins(int _amount) { StartSequence(CountCoins(_amount)); }

Sequence WinPage::CountCoins(int _amount) {
    for (int n = 1; n <= kCountSteps; ++n) {
        if (coinsText) coinsText->text = std::to_string(n);
        co_await WaitFixed{};
    }
    if (coinsText) coinsText->text = std::to_string(_amount - kCountSteps);
}

SG_REGISTER_COMPONENT(WinPage, [](auto& t) {
    t.template Base<KestrelCore::Menu::Page>();
    t.Field("coinsText", &WinPage::coinsText);
    t.Op("Continue", &WinPage::Continue);
    t.Op("AnimateCoins", &WinPage::AnimateCoins);
});
