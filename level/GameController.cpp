#include "level/GameController.h"

#include <string>

#include "contestants/CharactersManager.h"
#include "framework/menu/PageController.h"
#include "level/Key.h"
#include "level/LevelManager.h"
#include "platform/Analytics.h"
#include "platform/Engine.h"
#include "platform/Registry.h"
#include "player/PlayerControlle.h"
#include "timers/Timer.h"

using namespace Platform;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;

Ref<GameController> GameController::instance;

void GameController::Awake() {
    // A level scene replacing another finds the old controller gone and takes the slot; a second
    // controller in the same scene leaves the registered one alone.
    if (!instance) instance = Ref<GameController>(this);
}

void GameController::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
}

void GameController::Start() {
    pageController = PageController::instance;
    m_NextLevel = Prefs::GetInt(Key::NextLevel, 1);
    levelUI = Prefs::GetInt(Key::LevelUI, 1);
    // Hidden, and so not counting, until the level starts.
    if (timer) timer->gameObject().SetActive(false);
}

void GameController::NextLevel(int value) {
    m_NextLevel = value;
    levelUI = levelUI + 1;
    // Both counters reach the disk together, so a crash never leaves one advanced without the other.
    PrefsStore::Batch batch;
    batch.SetInt(Key::NextLevel, value).SetInt(Key::LevelUI, levelUI);
    Prefs::Commit(batch);
}

void GameController::StartTheGame() {
    // The event carries the scene index, not the level number shown to the player.
    Engine::Current().GetAnalytics().GameStarted(std::to_string(m_NextLevel));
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
    // A loss still waiting for its page switch is abandoned.
    StopAllSequences();
    timer->Pause();
    StartSequence(OnPlayerWin());
}

Sequence GameController::OnPlayerWin() {
    co_await WaitSeconds{1.f};
    // Levels are the scenes after the main scene; after the last one play wraps to the first.
    // Only the last index wraps: a stored index beyond it keeps counting up.
    const int sceneCount = SceneManager::SceneCountInBuildSettings();
    if (m_NextLevel == sceneCount - 1)
        NextLevel(1);
    else
        NextLevel(m_NextLevel + 1);
    co_await WaitSeconds{1.f};
    if (pageController) pageController->TurnPageOff(PageType::PlayPage, PageType::WiningPage, false);
}

SG_REGISTER_COMPONENT(GameController, [](auto& t) {
    t.Field("timer", &GameController::timer);
    t.Field("charactersManager", &GameController::charactersManager);
    t.Field("levelManger", &GameController::levelManger);
    t.Field("player", &GameController::player);
    t.Op("StartTheGame", &GameController::StartTheGame);
    t.Op("OnPlayerLose", &GameController::OnPlayerLose);
    t.Op("PlayerWin", &GameController::PlayerWin);
});
