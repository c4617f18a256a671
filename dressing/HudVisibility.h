#pragma once
// Shows a level's screen (clock, run progress, energy meter, light sign) only while the play
// overlay is on: not under the main menu before a level starts, nor under the win and lose pages
// after it. It turns the screen's canvas off and on and nothing else, so the clock and the meters
// go on counting behind it.
#include "platform/Canvas.h"
#include "platform/Component.h"
#include "platform/Handle.h"

class HudVisibility : public Platform::Component {
public:
    Platform::Ref<Platform::Canvas> canvas;  // the level's screen

    void Start() override { LateUpdate(); }
    void LateUpdate() override;
};
