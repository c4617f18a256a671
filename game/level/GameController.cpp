#include "game/level/GameController.h"

#include <string>

#include "engine/core/Time.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/Registry.h"
#include "engine/scene/Scenes.h"
#include "engine/store/Analytics.h"
#include "engine/store/Prefs.h"
#include "game/contestants/CharactersManager.h"
#include "game/framework/data/Key.h"
#include "game/framework/menu/PageController.h"
#include "game/level/LevelManager.h"
#include "game/player/PlayerControlle.h"
#include "game/timers/Timer.h"

using namespace Platform;
using KestrelCore::Menu::Page;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;

Ref<GameController> GameController::instance;
std::function<void(PrefsStore::Batch&)> GameController::alsoOnWin;

namespace {
// The reward of a win: 120 to 323 coins.
constexpr int kMinReward = 120;
constexpr int kRewardUpperExcluded = 324;

// Whether `level` is one of the build's levels (the scenes after the main scene).
bool InBuild(int level, int sceneCount) { return level >= 1 && level <= sceneCount - 1; }
}  // namespace

void GameController::Awake() {
    // A level scene replacing another finds the old controller gone and takes the slot; a second
    // controller in the same scene leaves the registered one alone.
    if (!instance) instance = Ref<GameController>(this);
    if (instance.Get() != this) return;
    // The registered controller hears its runner's finish (the win) and a bullet knocking the runner
    // out while in play (a loss).
    if (PlayerControlle* runner = player.Get()) {
        m_FinishedListener = runner->finished.Add([self = Ref<GameController>(this)] {
            if (self) self->PlayerWin();
        });
        m_KnockedOutListener = runner->knockedOut.Add([self = Ref<GameController>(this)] {
            if (self) self->OnPlayerLose();
        });
    }
}

void GameController::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
    if (PlayerControlle* runner = player.Get()) {
        runner->finished.Remove(m_FinishedListener);
        runner->knockedOut.Remove(m_KnockedOutListener);
    }
}

void GameController::Start() {
    pageController = PageController::instance;
    m_NextLevel = StoredNextLevel();
    levelUI = Prefs::GetInt(Key::LevelUI, 1);
    // Hidden, and so not counting, until the level starts.
    if (timer) timer->gameObject().SetActive(false);
}

void GameController::StoreWin() {
    const int sceneCount = SceneManager::SceneCountInBuildSettings();
    // Drawn here, so that the reward reaches the disk in the same commit as the counters: a crash
    // keeps both or neither. The win page shows it.
    const int reward = Random::Range(kMinReward, kRewardUpperExcluded);
    // Each counter moves on from the value in the store, inside its transaction, so two copies of
    // the game winning at once both count. Levels wrap after the last one, by an equality test;
    // a stored level outside the build counts as level 1.
    PrefsStore::Batch batch;
    batch.Update([sceneCount](PrefsStore::Entries& e) {
             int played = e.GetInt(Key::NextLevel, 1);
             if (!InBuild(played, sceneCount)) played = 1;
             e.SetInt(Key::NextLevel, played == sceneCount - 1 ? 1 : played + 1);
             return true;
         })
        .AddInt(Key::LevelUI, 1, 1)
        .AddInt(Key::Coins, reward, 0);
    if (alsoOnWin) alsoOnWin(batch);
    Prefs::Commit(batch);
    m_NextLevel = StoredNextLevel();
    levelUI = Prefs::GetInt(Key::LevelUI, 1);
    m_Reward = reward;
}

bool GameController::TakeReward(int& reward) {
    if (!m_Reward) return false;
    reward = *m_Reward;
    m_Reward.reset();
    return true;
}

void GameController::StartTheGame() {
    // The event carries the scene index, not the level number shown to the player.
    AnalyticsEvents::GameStarted(std::to_string(m_NextLevel));
    levelManger->Active(true);
    charactersManager->ActiveCharacters(true);
    timer->gameObject().SetActive(true);
    timer->CountDownBegan();
    timer->OnEnd([self = Ref<GameController>(this)] {
        if (self) self->OnPlayerLose();
    });
    player->StartPlay();
    if (pageController) pageController->TurnPageOff(PageType::MainMenuPage, PageType::PlayPage, false);
}

void GameController::OnPlayerLose() { StartSequence(PlayerLose()); }

Sequence GameController::PlayerLose() {
    player->Lose();
    co_await WaitSeconds{2.f};
    if (pageController) pageController->TurnPageOff(PageType::PlayPage, PageType::LosePage, false);
}

void GameController::PlayerWin() {
    // A second report (skip pressed again, or the runner crossing the line after a skip) would
    // advance the counters and pay once more for the same level.
    if (m_Won) return;
    m_Won = true;
    // A loss still waiting for its page switch is abandoned: the skip's deliberate win over a loss.
    StopAllSequences();
    timer->Pause();
    StartSequence(OnPlayerWin());
}

Sequence GameController::OnPlayerWin() {
    co_await WaitSeconds{1.f};
    // Levels are the scenes after the main scene; after the last one play wraps to the first.
    StoreWin();
    co_await WaitSeconds{1.f};
    if (pageController) pageController->TurnPageOff(PageType::PlayPage, PageType::WiningPage, false);
}

bool GameController::LevelInPlay() {
    // A game held still (time scale 0) is not in play either: nothing on the course moves.
    if (Time::TimeScale() <= 0.f) return false;
    const GameController* game = GameController::instance.Get();
    const LevelManager* light = game ? game->levelManger.Get() : nullptr;
    // The cycle runs from the play button on; once the clock has run out it stands, but the shots
    // of the time-up still belong to the level.
    const Timer* clock = game ? game->timer.Get() : nullptr;
    if (!(light && light->Active()) && !(clock && clock->countdownOver)) return false;
    // A result page counts from the moment it starts to come on, not once its entrance has ended.
    if (const PageController* pages = PageController::instance.Get())
        for (const Ref<Page>& ref : pages->pages)
            if (const Page* page = ref.Get(); page && page->gameObject().ActiveInHierarchy() &&
                                              (page->type == PageType::LosePage || page->type == PageType::WiningPage))
                return false;
    return true;
}

SG_REGISTER_COMPONENT(GameController, [](auto& t) {
    t.Required("timer", &GameController::timer);
    t.Field("charactersManager", &GameController::charactersManager);
    t.Field("levelManger", &GameController::levelManger);
    t.Field("player", &GameController::player);
    t.Op("StartTheGame", &GameController::StartTheGame);
    t.Op("OnPlayerLose", &GameController::OnPlayerLose);
    t.Op("PlayerWin", &GameController::PlayerWin);
});
