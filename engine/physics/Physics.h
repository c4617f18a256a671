#pragma once
// Rigid-body physics as components: colliders (box, sphere, capsule), rigid bodies and character
// joints, simulated by the engine's physics service (see PhysicsWorld.h) in every fixed step.
//
// - A collider without a rigid body on its object or above it is static; code may still move its
//   object and the collider follows. A collider on an object with a rigid body, or on a descendant
//   without a rigid body of its own, is part of that body.
// - A kinematic body follows its transform. A dynamic body's pose is written back to its transform
//   after each step, parents before children; a transform that code writes on a dynamic body moves
//   the body before the next step and keeps its velocity.
// - Trigger-enter and contact-enter events are gathered during the step and delivered after it, in
//   a fixed order, through Component::OnTriggerEnter and Component::OnCollisionEnter.
//
// Settings that change how a body or collider sits in the world are properties (IsKinematic(v),
// Size(v), ...), applied at once. Scene data names them as the fields listed in RegisterPhysicsComponents.
#include <memory>
#include <vector>

#include "engine/core/GameObject.h"

class btCollisionShape;
class btCollisionObject;
class btCompoundShape;
class btRigidBody;
class btTypedConstraint;

namespace Platform {

class BulletWorld;
class Rigidbody;
class CharacterJoint;

// A rigid placement without scale (object poses, body frames).
struct Pose {
    Vec3 position{0.f};
    Quat rotation{1.f, 0.f, 0.f, 0.f};
    friend bool operator==(const Pose&, const Pose&) = default;
};

// The shape of a collider, in the collider's own units (before the object's scale).
struct ColliderShape {
    enum Kind { Box, Sphere, Capsule } kind = Box;
    Vec3 size{1.f};       // box: full edge lengths
    float radius = 0.5f;  // sphere, capsule
    float height = 2.f;   // capsule: end to end, caps included
    int direction = 1;    // capsule: axis 0 = x, 1 = y, 2 = z
    friend bool operator==(const ColliderShape&, const ColliderShape&) = default;
};

// The base of every collider: a shape placed at `Center()` in its object's axes, scaled by the
// object's lossy scale, solid or a trigger. Its enabled flag (Component::Enabled) takes it in and
// out of the world at once.
class Collider : public Component {
public:
    ~Collider() override;

    bool IsTrigger() const { return m_isTrigger; }
    void IsTrigger(bool on);
    Vec3 Center() const { return m_center; }
    void Center(const Vec3& c);
    // The rigid body this collider is part of, or null for a static collider.
    Rigidbody* AttachedRigidbody() const;
    // Whether the collider is in the physics world now.
    bool InWorld() const { return m_registered; }
    // Re-reads the object's scale (sizes follow the lossy scale as it was when the collider entered
    // the world or last changed).
    void Refresh();

    virtual ColliderShape Shape() const = 0;

    void OnEnable() override;
    void OnDisable() override;

protected:
    void ShapeChanged();
    bool m_isTrigger = false;
    Vec3 m_center{0.f};

private:
    friend class BulletWorld;
    friend void RegisterPhysicsComponents();

    BulletWorld* m_world = nullptr;
    Rigidbody* m_body = nullptr;                   // the body this collider is part of
    std::unique_ptr<btCollisionShape> m_shape;     // built with the scale at entry
    std::unique_ptr<btCollisionObject> m_object;   // own world object: static solids and all triggers
    uint32_t m_serial = 0;                          // order of first entry; orders events
    int32_t m_listIndex = -1;                       // in the world's list of own objects
    Pose m_lastPose;                                // world pose of the own object last placed
    Vec3 m_shapeScale{1.f};
    bool m_registered = false;
};

class BoxCollider : public Collider {
public:
    Vec3 Size() const { return m_size; }
    void Size(const Vec3& s);
    ColliderShape Shape() const override;

private:
    friend void RegisterPhysicsComponents();
    Vec3 m_size{1.f};
};

class SphereCollider : public Collider {
public:
    float Radius() const { return m_radius; }
    void Radius(float r);
    ColliderShape Shape() const override;

private:
    friend void RegisterPhysicsComponents();
    float m_radius = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    float Radius() const { return m_radius; }
    void Radius(float r);
    float Height() const { return m_height; }
    void Height(float h);
    // The capsule's long axis in its object's axes: 0 = x, 1 = y, 2 = z.
    int Direction() const { return m_direction; }
    void Direction(int axis);
    ColliderShape Shape() const override;

private:
    friend void RegisterPhysicsComponents();
    float m_radius = 0.5f;
    float m_height = 2.f;
    int m_direction = 1;
};

// A simulated body. Dynamic bodies move under gravity, forces and contacts; kinematic bodies follow
// their transform and push dynamic bodies. A kinematic body with no enabled solid collider stays
// out of the world (an animated bone costs nothing); a dynamic one is simulated even without.
class Rigidbody : public Component {
public:
    ~Rigidbody() override;

    float Mass() const { return m_mass; }
    void Mass(float kg);
    bool IsKinematic() const { return m_isKinematic; }
    void IsKinematic(bool on);
    bool UseGravity() const { return m_useGravity; }
    void UseGravity(bool on);
    // Linear and angular damping: velocity fades as exp(-drag * t).
    float Drag() const { return m_drag; }
    void Drag(float d);
    float AngularDrag() const { return m_angularDrag; }
    void AngularDrag(float d);
    // Frozen axes, in world axes.
    glm::bvec3 FreezePosition() const { return {m_freezePositionX, m_freezePositionY, m_freezePositionZ}; }
    void FreezePosition(glm::bvec3 axes);
    glm::bvec3 FreezeRotation() const { return {m_freezeRotationX, m_freezeRotationY, m_freezeRotationZ}; }
    void FreezeRotation(glm::bvec3 axes);

    // World-space velocity. Writing it wakes a dynamic body; a kinematic body ignores writes.
    Vec3 Velocity() const;
    void Velocity(const Vec3& v);
    Vec3 AngularVelocity() const;  // radians per second
    void AngularVelocity(const Vec3& w);
    // An instantaneous push: the velocity changes by impulse / mass. Ignored while kinematic.
    void AddImpulse(const Vec3& impulse);
    // A force applied through the next physics step. Ignored while kinematic.
    void AddForce(const Vec3& force);
    bool IsSleeping() const;
    void WakeUp();
    // Whether the body is in the physics world now (see the class comment).
    bool InWorld() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class BulletWorld;
    friend class CharacterJoint;
    friend void RegisterPhysicsComponents();

    void SettingsChanged();
    // The Bullet body as it stands now: built first if its rebuild is waiting.
    btRigidBody* Body() const;

    float m_mass = 1.f;
    bool m_isKinematic = false;
    bool m_useGravity = true;
    float m_drag = 0.f;
    float m_angularDrag = 0.05f;
    bool m_freezePositionX = false, m_freezePositionY = false, m_freezePositionZ = false;
    bool m_freezeRotationX = false, m_freezeRotationY = false, m_freezeRotationZ = false;

    BulletWorld* m_world = nullptr;
    std::unique_ptr<btRigidBody> m_rb;             // present while in the world
    std::unique_ptr<btCompoundShape> m_compound;   // when the body has none or several solids
    std::vector<Collider*> m_solids;               // solid colliders that make up the body
    std::vector<Collider*> m_triggers;             // triggers that report as part of the body
    std::vector<CharacterJoint*> m_joints;         // joints linked to this body
    Pose m_offset;                                 // body frame in the object's frame
    Pose m_lastPose;                               // object's world pose at the last sync
    Vec3 m_stepVelocity{0.f};                      // velocity before the last step
    uint32_t m_serial = 0;
    int32_t m_listIndex = -1;
    int m_depth = 0;
    bool m_registered = false;
    bool m_rebuildPending = false;  // the world builds it anew before it is next used
};

// A ball-and-socket joint with twist and swing limits, for ragdoll bones: it ties this object's
// rigid body to `connectedBody` (the parent bone's body) at `anchor`. The joint frame has its twist
// axis along `axis` and its first swing axis along `swingAxis`, both in this object's axes. The
// relative placement of the two bodies is taken the first time both bodies are present (the pose of
// the skeleton as loaded); the limits, in degrees, are measured from it. The values are read
// when the joint is built: change them while the joint is disabled.
class CharacterJoint : public Component {
public:
    ~CharacterJoint() override;

    Ref<Rigidbody> connectedBody;
    Vec3 anchor{0.f};
    Vec3 axis{1.f, 0.f, 0.f};
    Vec3 swingAxis{0.f, 1.f, 0.f};
    float lowTwistLimit = -20.f;
    float highTwistLimit = 70.f;
    float swing1Limit = 40.f;  // about swingAxis; at most 85
    float swing2Limit = 40.f;  // about axis x swingAxis
    bool enableCollision = false;

    // Whether the joint acts now (both bodies present and at least one of them dynamic).
    bool IsActive() const { return m_constraint != nullptr; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class BulletWorld;

    BulletWorld* m_world = nullptr;
    Rigidbody* m_a = nullptr;  // own body, once linked
    Rigidbody* m_b = nullptr;  // connected body, once linked
    std::unique_ptr<btTypedConstraint> m_constraint;
    Pose m_frameInA;  // joint frame in the own object's frame
    Pose m_frameInB;  // joint frame in the connected object's frame
    bool m_framesTaken = false;
    bool m_registered = false;
    bool m_pending = false;
};

// What a contact-enter reports to one side: the other collider, its rigid body (if any), the other
// scene object (its rigid body's object where it has one), and the first point of contact.
struct Collision {
    Collider* collider = nullptr;      // the other collider
    Collider* thisCollider = nullptr;  // this side's collider
    Rigidbody* rigidbody = nullptr;    // the other collider's body, or null when it is static
    GameObject* gameObject = nullptr;  // the other body's object, else the other collider's object
    Transform* transform = nullptr;    // gameObject's transform
    Vec3 point{0.f};                   // world point of contact
    Vec3 normal{0.f};                  // world normal, pointing from the other side toward this one
    Vec3 relativeVelocity{0.f};        // this side's velocity minus the other's, before the step
};

// The colliders and rigid bodies on an object and its descendants, in hierarchy order (an object
// before its children, children in sibling order), of the objects that are active once the root
// is: also while the root is waking, before its children have come alive.
struct PhysicsParts {
    std::vector<Collider*> colliders;
    std::vector<Rigidbody*> bodies;
};
PhysicsParts CollectPhysicsParts(const GameObject& root);

// Registers the physics components for scene data (called from RegisterEngineComponents).
void RegisterPhysicsComponents();

}  // namespace Platform
