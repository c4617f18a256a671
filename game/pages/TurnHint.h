#pragma once
// The turn-your-phone hint: a phone held sideways shows the portrait game as a thin column whose
// buttons are too small to hit, so while the smallest button would be under a finger's width (in
// points, whatever the display's density) the hint covers the screen and takes its taps instead.
// A wide window that is tall enough (a desktop) plays in its column as before.
#include "engine/ui/Canvas.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class TurnHint : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::ObjRef hint;                 // the covering hint, shown and hidden here
    Platform::Ref<Platform::Canvas> canvas;  // the canvas the buttons are laid out on
    float smallestTarget = 150.f;          // the smallest button's side, in canvas units
    float minTapPoints = 44.f;             // the smallest button a finger hits reliably, in points

    // Whether the screen as it is now calls for the hint.
    bool Wanted() const;

    void Start() override { Apply(); }
    void Update() override { Apply(); }

private:
    void Apply();
};
