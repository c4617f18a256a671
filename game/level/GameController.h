#pragma once
// The hub of one level: starts it when the main menu's play button asks, hears of the loss (the light
// cycle catching the runner, or the clock running out) and of the win (the runner at the finish
// line, or the play page's skip button), turns the outcome into the next page, and keeps the two
// level counters that survive between runs.
#include <functional>
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/store/Prefs.h"
#include "engine/core/Sequence.h"

class Timer;
class CharactersManager;
class LevelManager;
class PlayerControlle;
namespace KestrelCore::Menu {
class PageController;
}

class GameController : public Platform::Component {
public:
    // The level's countdown clock; its object stays hidden until the level starts.
    Platform::Ref<Timer> timer;
    // The single registered controller; the rest of the game reaches it only through this.
    static Platform::Ref<GameController> instance;
    Platform::Ref<CharactersManager> charactersManager;
    // The light cycle.
    Platform::Ref<LevelManager> levelManger;
    // The player's runner; the light cycle takes its player from here.
    Platform::Ref<PlayerControlle> player;
    // The page controller's single instance, taken before the first frame; may be absent.
    Platform::Ref<KestrelCore::Menu::PageController> pageController;
    // Steps that belong to every win and commit with its counters and reward (the level progress
    // bar's step), so that a crash before the win page's continue loses none of them. Set by the
    // part of the game that keeps those counters; empty when there is none.
    static std::function<void(Platform::PrefsStore::Batch&)> alsoOnWin;

private:
    int m_NextLevel = 1;
    // The reward of the last win until the win page takes it.
    std::optional<int> m_Reward;
    // Set by the level's first win: one level played gives one win, whatever reports it again.
    bool m_Won = false;
    // The registered controller's listeners on its runner's finish and knock-out (0: none).
    int m_FinishedListener = 0;
    int m_KnockedOutListener = 0;

public:
    // Level number shown to the player: one more with every win, never wraps.
    int levelUI = 1;

    // Build index of the level being played, and after a win of the one to play next.
    int NextLevel() const { return m_NextLevel; }
    // The coin reward of the last win, stored with its counters, for the win page to show; once.
    bool TakeReward(int& reward);

    // Starts the level (the main menu page's play button).
    void StartTheGame();
    // Reports a loss (the light cycle catching the runner; the clock's end callback; a bullet
    // knocking out the runner in play).
    void OnPlayerLose();
    // Reports a win (the runner's finish; the play page's skip button). Only the first
    // win of a level counts; later ones are ignored.
    void PlayerWin();
    // Whether the registered controller's level is in play: its light cycle runs (or its clock has
    // just run out), neither result page is up and time runs. The course's sounds ask it.
    static bool LevelInPlay();
    // Whether this level has been won (its win page is on its way).
    bool Won() const { return m_Won; }

    void Awake() override;
    void Start() override;
    // Empties the slot, so that a later scene (or engine) never finds a stale controller there, and
    // stops listening to the runner.
    void OnDestroy() override;

private:
    // Advances the level to play next and the shown level number, and pays a fresh coin reward,
    // all in one commit; then reads the counters back from the store.
    void StoreWin();
    Platform::Sequence PlayerLose();
    Platform::Sequence OnPlayerWin();
};
