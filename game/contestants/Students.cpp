/*
 * Turns a trigger contact with the player into a knock-down: ragdoll on, own collider off, walk
 * disabled, each step skipped if its component is absent.
 */
#include "game/contestants/Students.h"

#include "game/contestants/StudentsMovement.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Registry.h"
#include "game/ragdoll/Regdolle.h"

using namespace Platform;

void Students::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    if (Regdolle* r = regdolle.Get()) r->ActiveRegdolle(true);
    if (Collider* own = GetComponent<Collider>()) own->Enabled(false);
    // Switches off the whole component and leaves its `stop` flag untouched.
    if (StudentsMovement* m = movement.Get()) m->Enabled(false);
}

SG_REGISTER_COMPONENT(Students, [](auto& t) {
    t.Field("regdolle", &Students::regdolle);
    t.Field("movement", &Students::movement);
});
