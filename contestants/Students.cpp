/*
 * Makes a student collapse when an object tagged "Player" enters its trigger; the ragdoll,
 * collider and walk are each looked up separately, so a missing one skips only its own step.
 */
#include "contestants/Students.h"

#include "contestants/StudentsMovement.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "player/Regdolle.h"

using namespace Platform;

void Students::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    if (Regdolle* r = regdolle.Get()) r->ActiveRegdolle(true);
    if (Collider* own = GetComponent<Collider>()) own->Enabled(false);
    if (StudentsMovement* m = movement.Get()) m->Enabled(false);
}

SG_REGISTER_COMPONENT(Students, [](auto& t) {
    t.Field("regdolle", &Students::regdolle);
    t.Field("movement", &Students::movement);
});
