#pragma once
// The overlay during a level: replays the running level at once, or skips it as won.
#include "framework/menu/Page.h"
#include "platform/Handle.h"

class PlayPage : public KestrelCore::Menu::Page {
public:
    // The first play page created; a later one leaves it alone.
    static Platform::Ref<PlayPage> instance;

    // Reloads the running level at once, without the loading page; the overlay stays on.
    void Replay();
    // Ends the running level as won, as if the runner had crossed the finish line.
    void Skip();

    void Awake() override;
};
