#pragma once
// The hub of one level: starts it when the main menu's play button asks, hears of the loss (the light
// cycle catching the runner, or the clock running out) and of the win (the runner at the finish
// line, or the play page's skip button), turns the outcome into the next page, and keeps the two
// level counters that survive between runs.
#include "platform/Component.h"
#include "platform/Handle.h"
#include "platform/Sequence.h"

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

private:
    int m_NextLevel = 1;

public:
    // Level number shown to the player: one more with every win, never wraps.
    int levelUI = 1;

    // Build index of the level being played, and after a win of the one to play next.
    int NextLevel() const { return m_NextLevel; }

    // Starts the level (the main menu page's play button).
    void StartTheGame();
    // Reports a loss (the light cycle catching the runner; the clock's end callback).
    void OnPlayerLose();
    // Reports a win (the runner at the finish line; the play page's skip button).
    void PlayerWin();

    void Awake() override;
    void Start() override;
    // Empties the slot, so that a later scene (or engine) never finds a stale controller there.
    void OnDestroy() override;

private:
    // Sets the level to play next, raises the shown level number, and stores both at once.
    void NextLevel(int value);
    Platform::Sequence PlayerLose();
    Platform::Sequence OnPlayerWin();
};
