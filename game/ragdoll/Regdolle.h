#pragma once
// Switches a character between its animated body and a limp physical ragdoll. The bones under
// `collidersParent` each carry a collider and a rigid body: while animated they are inert and the
// character's own collider stands for it; while limp the animation is off, the bones fall under
// physics and the own collider is off. Used by the runner, the contestants and the students.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

namespace Platform {
class Animator;
class Collider;
class Rigidbody;
}  // namespace Platform

class Regdolle : public Platform::Component {
public:
    // Limp before the first frame.
    bool activeOnStart = false;
    // Root of the bone hierarchy: every collider and body on it and below it is the ragdoll.
    Platform::ObjRef collidersParent;
    Platform::Ref<Platform::Animator> animator;
    // Scale of the pushes of AddNormalForce and AddForce.
    float throwForce{};
    // The bones, collected before the first frame; allBodies[1] is the hips.
    std::vector<Platform::Ref<Platform::Collider>> allColliders;
    std::vector<Platform::Ref<Platform::Rigidbody>> allBodies;
    // The collider and (optional) rigid body on the character's own object.
    Platform::Ref<Platform::Collider> mainCollider;
    Platform::Ref<Platform::Rigidbody> mainBody;

    // true: limp; false: animated again.
    void ActiveRegdolle(bool isRegdolle);
    // The hip bone's transform, or null with fewer than two bodies collected.
    Platform::Transform* GetHips() const;
    // An impulse of throwForce x pos on the body of every bone collider.
    void AddNormalForce(const Platform::Vec3& pos);
    // An impulse of size throwForce on every bone, from the hips toward the world point `pos`.
    void AddForce(const Platform::Vec3& pos);
    // Stops every bone.
    void Sleep();
    // Gathers the bones and sets them inert.
    void CollectColleders();

    void Awake() override;
    void Start() override;

private:
    bool m_Collected = false;
    Platform::ObjRef m_CollectedFrom;  // the bone root the bones were collected from
};
