#pragma once
// A development aid: shows the measured frames per second. Before its first frame it caps the
// application at 10 frames per second, for the rest of the application's life, so it belongs only
// in scenes made for measuring, never in the shipped ones.
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Graphics.h"
#include "engine/core/Handle.h"

class FramrateCounter : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Ref<Platform::Text> text;  // where the rate is shown

    // ---- state ---------------------------------------------------------------------------
    float frameRate = 0.f;      // frames per second measured from the last frame
    float refreshRate = 0.2f;   // seconds between display updates (not authored)
    float timeCounter = 0.f;    // seconds since the last display update

    void Start() override;
    void Update() override;
};
