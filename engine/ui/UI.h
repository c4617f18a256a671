#pragma once
// The whole UI toolkit, for code that uses all of it (the renderer, the bot, tests): the screen and
// canvases (Canvas.h), what they draw (Graphics.h), pointer and key events (EventSystem.h) and the
// controls (Controls.h). A component includes only the parts it uses.
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"

namespace Platform {

// Registers the toolkit's component types (called by RegisterEngineComponents).
void RegisterUIComponents();

}  // namespace Platform
