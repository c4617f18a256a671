#pragma once
// A walking student's reaction to the player's runner: when the runner (the object tagged "Player")
// enters the student's trigger, the student goes limp, loses its collider so the runner cannot meet
// it twice, and stops walking for good. The runner's own trip is its controller's business.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class Regdolle;
class StudentsMovement;

class Students : public Platform::Component {
public:
    // The student's ragdoll switch and walk; either may be absent.
    Platform::Ref<Regdolle> regdolle;
    Platform::Ref<StudentsMovement> movement;

    void OnTriggerEnter(Platform::Collider& other) override;
};
