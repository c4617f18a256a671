#include "game/ragdoll/Regdolle.h"

#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Registry.h"

using namespace Platform;

// A character from scene data has its fields before it wakes: its bones are gathered and switched
// off then, before its bodies first enter the physics world, so each body is built once, as the
// animated character has it. Start gathers them (again) when the bone root was set after that: a
// character put together in code.
void Regdolle::Awake() {
    if (collidersParent.Get()) CollectColleders();
}

void Regdolle::Start() {
    if (!m_Collected || m_CollectedFrom.Get() != collidersParent.Get()) CollectColleders();
    if (activeOnStart) ActiveRegdolle(true);
}

void Regdolle::CollectColleders() {
    m_Collected = true;
    m_CollectedFrom = collidersParent;
    allColliders.clear();
    allBodies.clear();
    if (GameObject* root = collidersParent.Get()) {
        const PhysicsParts parts = CollectPhysicsParts(*root);
        for (Collider* c : parts.colliders) allColliders.emplace_back(c);
        for (Rigidbody* b : parts.bodies) allBodies.emplace_back(b);
    }
    for (auto& c : allColliders)
        if (Collider* p = c.Get()) p->Enabled(false);
    for (auto& b : allBodies)
        if (Rigidbody* p = b.Get()) p->IsKinematic(true);

    // The own collider and body come last, so they win when they also stand in the bone lists.
    mainCollider = GetComponent<Collider>();
    if (Collider* c = mainCollider.Get()) c->Enabled(true);
    mainBody = GetComponent<Rigidbody>();
    if (Rigidbody* b = mainBody.Get()) b->IsKinematic(false);
}

void Regdolle::ActiveRegdolle(bool isRegdolle) {
    for (auto& c : allColliders)
        if (Collider* p = c.Get()) p->Enabled(isRegdolle);
    for (auto& b : allBodies)
        if (Rigidbody* p = b.Get()) p->IsKinematic(!isRegdolle);
    if (Animator* a = animator.Get()) a->Enabled(!isRegdolle);
    if (Collider* c = mainCollider.Get()) c->Enabled(!isRegdolle);
    if (Rigidbody* b = mainBody.Get()) {
        b->UseGravity(!isRegdolle);
        b->IsKinematic(isRegdolle);
    }
}

Transform* Regdolle::GetHips() const {
    if (allBodies.size() < 2) return nullptr;
    Rigidbody* hips = allBodies[1].Get();
    return hips ? &hips->transform() : nullptr;
}

void Regdolle::AddNormalForce(const Vec3& pos) {
    const Vec3 impulse = throwForce * pos;
    for (auto& c : allColliders)
        if (Collider* p = c.Get())
            if (Rigidbody* b = p->gameObject().GetComponent<Rigidbody>()) b->AddImpulse(impulse);
}

void Regdolle::AddForce(const Vec3& pos) {
    const Transform* hips = GetHips();
    if (!hips) return;
    const Vec3 toward = pos - hips->Position();
    const float length = glm::length(toward);
    // A point at the hips gives no direction, hence no push.
    const Vec3 d = length > 1e-5f ? toward / length : Vec3(0.f);
    for (auto& b : allBodies)
        if (Rigidbody* p = b.Get()) p->AddImpulse(throwForce * d);
}

void Regdolle::Sleep() {
    for (auto& b : allBodies)
        if (Rigidbody* p = b.Get()) p->Velocity(Vec3(0.f));
}

SG_REGISTER_COMPONENT(Regdolle, [](auto& t) {
    t.Field("activeOnStart", &Regdolle::activeOnStart);
    t.Field("collidersParent", &Regdolle::collidersParent);
    t.Field("animator", &Regdolle::animator);
    t.Field("throwForce", &Regdolle::throwForce);
    t.Op("ActiveRegdolle", &Regdolle::ActiveRegdolle);
    t.Op("Sleep", &Regdolle::Sleep);
    t.Op("CollectColleders", &Regdolle::CollectColleders);
});
