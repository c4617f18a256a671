#pragma once
// The overlay during a level: replays the running level at once, or skips it as won.
#include "framework/menu/Page.h"
#include "platform/Handle.h"
#include "platform/Sequence.h"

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

    void Awake() override;

private:
    // Starts the level that replaces `replaced`'s once it has had its first frame.
    Platform::Sequence StartReplayedLevel(Platform::Ref<GameController> replaced);
    Platform::SequenceRef m_Replay;  // the start of the last replay still waiting for its level
};
