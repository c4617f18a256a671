#pragma once
// The guns beside the light board. Asked to shoot a runner, it picks a gun at random, turns it
// toward the runner and fires a bullet copy that flies to where the runner stands at that moment.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/scene/Registry.h"

class Characters;

class Killer : public Platform::Component {
public:
    // The guns; each turns toward its target and is where its bullets leave from.
    std::vector<Platform::ObjRef> guns;
    // The bullet copied for every shot.
    Platform::Template bullet;
    // Flight time of a bullet from the gun to the target (seconds, not a speed).
    float bulletSpeed{};

    // Makes a contestant limp and out of the roster, then shoots at it.
    void Kill(Characters* _dead);
    // Only shoots at the target; its own reaction is left to others.
    void Kill(Platform::Transform* _dead);

private:
    void Shoot(Platform::Transform* _dead);
};
