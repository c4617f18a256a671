#pragma once
// Keys set by a test, as a window's key events leave them between two frames: what is held stays
// until changed, the presses are told once.
#include "engine/input/Input.h"

struct FakeKeys : Platform::KeySource {
    Platform::KeyState next;
    Platform::KeyState Poll() override {
        Platform::KeyState k = next;
        next.runPressed = false;
        next.submits = next.cancels = 0;
        return k;
    }
};
