#pragma once
// The finish line: switches on the win effect when the player's runner crosses it. The runners
// themselves recognise the line by its tag.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class LevelEnd : public Platform::Component {
public:
    // Shown when the player crosses the line; inactive until then.
    Platform::ObjRef winEffect;

    void OnTriggerEnter(Platform::Collider& other) override;
};
