#pragma once
// Shows a level's screen (clock, run progress, energy meter, light sign) only while the play
// overlay is on: not under the main menu before a level starts, nor under the win and lose pages
// after it. It turns the screen's canvas off and on and nothing else, so the clock and the meters
// go on counting behind it.
#include "engine/ui/Canvas.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class HudVisibility : public Platform::Component {
public:
    Platform::Ref<Platform::Canvas> canvas;  // the level's screen

    void Start() override { LateUpdate(); }
    void LateUpdate() override;
};
