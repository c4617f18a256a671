#include "game/pages/PlayPage.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"
#include "engine/scene/Scenes.h"
#include "game/framework/menu/PageController.h"
#include "game/framework/scene/SceneController.h"
#include "game/level/GameController.h"

using namespace Platform;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;
using KestrelCore::Scene::SceneController;

Ref<PlayPage> PlayPage::instance;

void PlayPage::Awake() {
    if (!instance) instance = Ref<PlayPage>(this);
}

void PlayPage::Replay() {
    // A won level is over: its counters move on (or have moved on) to the next level, so reloading
    // this one would play it again as the next one, and the next one would never be played.
    if (GameController* game = GameController::instance.Get(); game && game->Won()) return;
    if (PageController* pages = PageController::instance.Get()) pages->TurnPageOn(PageType::PlayPage);
    // The running level again, at once: no loading page, and the overlay stays where it is. The
    // overlay has no play button, so the new level is started for the player, or it would wait under
    // an overlay that cannot start it.
    StopSequence(m_Replay);
    m_Replay = StartSequence(StartReplayedLevel(GameController::instance));
    if (SceneController* scenes = SceneController::instance.Get())
        scenes->Load(SceneManager::GetActiveScene().buildIndex, PageType::None, false);
}

Sequence PlayPage::StartReplayedLevel(Ref<GameController> replaced) {
    // The load is issued at the end of this frame; by the sequences of the next one the new level's
    // controller has had its Start. A load that did not happen leaves the old controller in place,
    // and nothing is started.
    co_await WaitFrame{};
    GameController* game = GameController::instance.Get();
    if (game && GameController::instance.GetId() != replaced.GetId()) game->StartTheGame();
}

void PlayPage::Skip() {
    if (GameController* game = GameController::instance.Get()) game->PlayerWin();
}

void PlayPage::Pause() {
    PageController* pages = PageController::instance.Get();
    if (!pages || !gameObject().ActiveSelf() || targetState() == FLAG_OFF) return;
    if (pages->PageIsOn(PageType::PausePage)) return;
    pages->TurnPageOn(PageType::PausePage);
}

void PlayPage::OnApplicationFocus(bool hasFocus) {
    if (!hasFocus) Pause();
}

SG_REGISTER_COMPONENT(PlayPage, [](auto& t) {
    t.template Base<KestrelCore::Menu::Page>();
    t.Op("Replay", &PlayPage::Replay);
    t.Op("Skip", &PlayPage::Skip);
    t.Op("Pause", &PlayPage::Pause);
});
