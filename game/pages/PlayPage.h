#pragma once
// The overlay during a level: replays the running level at once, skips it as won, or pauses it
// (its pause button, and the window losing the focus while it shows).
#include "game/framework/menu/Page.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"

class GameController;

class PlayPage : public KestrelCore::Menu::Page {
public:
    // The first play page created; a later one leaves it alone.
    static Platform::Ref<PlayPage> instance;

    // Reloads the running level at once, without the loading page; the overlay stays on and the
    // new level starts as the main menu's play starts it. A level already won is not replayed.
    void Replay();
    // Ends the running level as won, as if the runner had crossed the finish line.
    void Skip();
    // Shows the pause page over the overlay, which stands the level still. Only while the overlay
    // is on or coming on, and not once it is leaving for the end of the level.
    void Pause();

    void Awake() override;
    // A level that loses the focus is paused, so that coming back finds the pause page rather than
    // a level going on at once.
    void OnApplicationFocus(bool hasFocus) override;

private:
    // Starts the level that replaces `replaced`'s once it has had its first frame.
    Platform::Sequence StartReplayedLevel(Platform::Ref<GameController> replaced);
    Platform::SequenceRef m_Replay;  // the start of the last replay still waiting for its level
};
