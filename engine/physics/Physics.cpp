// The physics components: their properties, their entry into and exit from the world, and their
// scene-data names. The simulation itself lives in PhysicsWorld.cpp.
#include "engine/physics/Physics.h"

#include <algorithm>

#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Registry.h"

namespace Platform {
namespace {
// Bullet's vectors carry a fourth, padding component, so these two helpers copy x, y and z by
// name. Bullet types stay behind them: the public getters and setters below take and give Vec3.
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
}  // namespace

// ---- colliders -------------------------------------------------------------------------------

Collider::~Collider() {
    // A collider destroyed while registered takes itself out here, so that the world does not go
    // on referring to a dead object. The flag is tested as well as the pointer because m_world
    // stays set after OnDisable.
    if (m_world && m_registered) m_world->RemoveCollider(*this);
}

void Collider::OnEnable() {
    // The world is looked up afresh at each enable and kept, so removal and later changes go to
    // the world that took the collider. With no current world the collider stays outside, and the
    // setters below merely store their values.
    m_world = BulletWorld::Current();
    if (m_world) m_world->AddCollider(*this);
}

void Collider::OnDisable() {
    if (m_world && m_registered) m_world->RemoveCollider(*this);
}

Rigidbody* Collider::AttachedRigidbody() const { return m_body; }

void Collider::ShapeChanged() {
    // Every setter that changes the shape ends here. Before registration there is nothing to tell:
    // the new value simply waits in its field.
    if (m_world && m_registered) m_world->ColliderChanged(*this);
}

void Collider::Refresh() { ShapeChanged(); }

void Collider::IsTrigger(bool on) {
    // Setting the value already held returns early, which spares the world an update. The other
    // single-value setters in this file do the same.
    if (m_isTrigger == on) return;
    m_isTrigger = on;
    ShapeChanged();
}

void Collider::Center(const Vec3& c) {
    if (m_center == c) return;
    m_center = c;
    ShapeChanged();
}

void BoxCollider::Size(const Vec3& s) {
    if (m_size == s) return;
    m_size = s;
    ShapeChanged();
}
// Describes only the kind and its dimensions. The centre and the trigger flag are not part of it,
// so whoever builds from the shape has to take those from the collider.
ColliderShape BoxCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Box;
    s.size = m_size;
    return s;
}

void SphereCollider::Radius(float r) {
    if (m_radius == r) return;
    m_radius = r;
    ShapeChanged();
}
ColliderShape SphereCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Sphere;
    s.radius = m_radius;
    return s;
}

void CapsuleCollider::Radius(float r) {
    if (m_radius == r) return;
    m_radius = r;
    ShapeChanged();
}
void CapsuleCollider::Height(float h) {
    if (m_height == h) return;
    m_height = h;
    ShapeChanged();
}
void CapsuleCollider::Direction(int axis) {
    // Clamped before the comparison, so that an out-of-range axis can still count as unchanged:
    // with 2 stored, a call with 5 becomes 2 and returns without touching the world.
    axis = std::clamp(axis, 0, 2);
    if (m_direction == axis) return;
    m_direction = axis;
    ShapeChanged();
}
ColliderShape CapsuleCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Capsule;
    s.radius = m_radius;
    s.height = m_height;
    // Clamped again because the field is also registered by member pointer for scene data, a way
    // in that does not pass the setter. A stored 7 comes out as 2 here.
    s.direction = std::clamp(m_direction, 0, 2);
    return s;
}

// ---- rigid bodies ----------------------------------------------------------------------------

Rigidbody::~Rigidbody() {
    if (m_world && m_registered) m_world->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
    m_world = BulletWorld::Current();
    if (m_world) m_world->AddBody(*this);
}

void Rigidbody::OnDisable() {
    if (m_world && m_registered) m_world->RemoveBody(*this);
}

void Rigidbody::SettingsChanged() {
    if (m_world && m_registered) m_world->BodySettingsChanged(*this);
}

void Rigidbody::Mass(float kg) {
    if (m_mass == kg) return;
    m_mass = kg;
    SettingsChanged();
}

void Rigidbody::IsKinematic(bool on) {
    if (m_isKinematic == on) return;
    m_isKinematic = on;
    // Switching between kinematic and dynamic has its own notification, apart from the
    // SettingsChanged call used for mass, drag and the freezes.
    if (m_world && m_registered) m_world->BodyModeChanged(*this);
}

void Rigidbody::UseGravity(bool on) {
    if (m_useGravity == on) return;
    m_useGravity = on;
    SettingsChanged();
}

void Rigidbody::Drag(float d) {
    if (m_drag == d) return;
    m_drag = d;
    SettingsChanged();
}

void Rigidbody::AngularDrag(float d) {
    if (m_angularDrag == d) return;
    m_angularDrag = d;
    SettingsChanged();
}

// There is no unchanged test here or in FreezeRotation: each call notifies a registered body's
// world, even with the same axes. The axes are kept as separate bools because scene data names
// each one.
void Rigidbody::FreezePosition(glm::bvec3 axes) {
    m_freezePositionX = axes.x;
    m_freezePositionY = axes.y;
    m_freezePositionZ = axes.z;
    SettingsChanged();
}

void Rigidbody::FreezeRotation(glm::bvec3 axes) {
    m_freezeRotationX = axes.x;
    m_freezeRotationY = axes.y;
    m_freezeRotationZ = axes.z;
    SettingsChanged();
}

btRigidBody* Rigidbody::Body() const {
    // A pending rebuild is settled before the pointer is handed out, so callers work on the body
    // as it stands afterwards. Getters need this too, hence the const_cast in a const method.
    // Don't keep the pointer across calls that may rebuild the body; ask again.
    if (m_rebuildPending && m_world) m_world->Settle(const_cast<Rigidbody&>(*this));
    return m_rb.get();
}

bool Rigidbody::InWorld() const { return Body() != nullptr; }

Vec3 Rigidbody::Velocity() const {
    const btRigidBody* rb = Body();
    return rb ? FromBt(rb->getLinearVelocity()) : Vec3(0.f);
}

void Rigidbody::Velocity(const Vec3& v) {
    btRigidBody* rb = Body();
    // Without a body, or on a kinematic one, the call is dropped and not remembered for later. The
    // other motion setters below follow the same rule.
    if (!rb || m_isKinematic) return;
    rb->setLinearVelocity(ToBt(v));
    // Bullet does not wake a sleeping body when its velocity is set, so without this the new
    // velocity would have no effect until something else woke it.
    rb->activate(true);
}

Vec3 Rigidbody::AngularVelocity() const {
    const btRigidBody* rb = Body();
    return rb ? FromBt(rb->getAngularVelocity()) : Vec3(0.f);
}

void Rigidbody::AngularVelocity(const Vec3& w) {
    btRigidBody* rb = Body();
    if (!rb || m_isKinematic) return;
    rb->setAngularVelocity(ToBt(w));
    rb->activate(true);
}

void Rigidbody::AddImpulse(const Vec3& impulse) {
    btRigidBody* rb = Body();
    if (!rb || m_isKinematic) return;
    // Changes the velocity at once, by impulse over mass: 10 on a free body of mass 2 adds 5. It
    // acts at the centre of mass, so it adds no spin.
    rb->applyCentralImpulse(ToBt(impulse));
    rb->activate(true);
}

void Rigidbody::AddForce(const Vec3& force) {
    btRigidBody* rb = Body();
    if (!rb || m_isKinematic) return;
    // Unlike an impulse, a force is summed in the body and becomes velocity as the world steps: 10
    // on a free body of mass 2 over a 0.02 s step adds 0.1.
    rb->applyCentralForce(ToBt(force));
    rb->activate(true);
}

bool Rigidbody::IsSleeping() const {
    const btRigidBody* rb = Body();
    // Only Bullet's full sleep counts. A body that merely wants to deactivate is still reported
    // awake, and a missing body gives false.
    return rb && rb->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
    // Kinematic bodies are not turned away here, unlike in the motion setters; the true forces
    // activation for them as well.
    if (btRigidBody* rb = Body()) rb->activate(true);
}

// ---- joints ----------------------------------------------------------------------------------

CharacterJoint::~CharacterJoint() {
    if (m_world && m_registered) m_world->RemoveJoint(*this);
}

void CharacterJoint::OnEnable() {
    // Joints follow the same enable, disable and destroy pattern as colliders and bodies, with the
    // world kept from the moment of enabling.
    m_world = BulletWorld::Current();
    if (m_world) m_world->AddJoint(*this);
}

void CharacterJoint::OnDisable() {
    if (m_world && m_registered) m_world->RemoveJoint(*this);
}

// ---- helpers ---------------------------------------------------------------------------------

namespace {
// Whether `o` and every object between it and `root` are active themselves (the root's own state
// not asked): what is active in the hierarchy once the root is, also while the root is waking.
bool ActiveBelow(const GameObject& o, const GameObject& root) {
    // Climbs from the object towards the root and stops at the first inactive one: with root > arm
    // (inactive) > hand (active), hand gives false. For the root itself the loop body never runs
    // and the answer is true. If root is not an ancestor, the climb ends at the top of the
    // hierarchy.
    for (const GameObject* p = &o; p && p != &root; p = p->transform().Parent() ? &p->transform().Parent()->gameObject() : nullptr)
        if (!p->ActiveSelf()) return false;
    return true;
}

template <class T>
std::vector<T*> ActivePartsBelow(const GameObject& root) {
    // Asks for parts on inactive objects too, then filters them by ActiveBelow, since the
    // hierarchy's own state would not serve while the root is inactive. Only the objects' active
    // flags are tested, not whether a component is enabled.
    std::vector<T*> parts = root.GetComponentsInChildren<T>(true);
    std::erase_if(parts, [&root](const T* part) { return !ActiveBelow(part->gameObject(), root); });
    return parts;
}
}  // namespace

PhysicsParts CollectPhysicsParts(const GameObject& root) {
    // The values fill PhysicsParts by position, so their order must match its members. Joints are
    // not collected.
    return {ActivePartsBelow<Collider>(root), ActivePartsBelow<Rigidbody>(root)};
}


void RegisterPhysicsComponents() {
    // The fields shared by the three collider types, written once; the generic parameter lets it
    // accept each type's own registrar. The strings are the names in scene data, so renaming one
    // cuts off data already saved under it.
    auto colliderFields = [](auto& t) {
        t.Field("isTrigger", &Collider::m_isTrigger);
        t.Field("center", &Collider::m_center);
    };
    // The callback captures the local colliderFields by reference, so it must run before this
    // function returns.
    SG_REGISTER_COMPONENT(BoxCollider, [&](auto& t) {
        colliderFields(t);
        t.Field("size", &BoxCollider::m_size);
    });
    SG_REGISTER_COMPONENT(SphereCollider, [&](auto& t) {
        colliderFields(t);
        t.Field("radius", &SphereCollider::m_radius);
    });
    SG_REGISTER_COMPONENT(CapsuleCollider, [&](auto& t) {
        colliderFields(t);
        t.Field("radius", &CapsuleCollider::m_radius);
        t.Field("height", &CapsuleCollider::m_height);
        t.Field("direction", &CapsuleCollider::m_direction);
    });
    // Fields are bound to the members themselves, not to the setters, so the setters' checks and
    // notifications are not part of this path.
    SG_REGISTER_COMPONENT(Rigidbody, [](auto& t) {
        t.Field("mass", &Rigidbody::m_mass);
        t.Field("isKinematic", &Rigidbody::m_isKinematic);
        t.Field("useGravity", &Rigidbody::m_useGravity);
        t.Field("drag", &Rigidbody::m_drag);
        t.Field("angularDrag", &Rigidbody::m_angularDrag);
        t.Field("freezePositionX", &Rigidbody::m_freezePositionX);
        t.Field("freezePositionY", &Rigidbody::m_freezePositionY);
        t.Field("freezePositionZ", &Rigidbody::m_freezePositionZ);
        t.Field("freezeRotationX", &Rigidbody::m_freezeRotationX);
        t.Field("freezeRotationY", &Rigidbody::m_freezeRotationY);
        t.Field("freezeRotationZ", &Rigidbody::m_freezeRotationZ);
        t.Op("WakeUp", &Rigidbody::WakeUp);
    });
    SG_REGISTER_COMPONENT(CharacterJoint, [](auto& t) {
        t.Field("connectedBody", &CharacterJoint::connectedBody);
        t.Field("anchor", &CharacterJoint::anchor);
        t.Field("axis", &CharacterJoint::axis);
        t.Field("swingAxis", &CharacterJoint::swingAxis);
        t.Field("lowTwistLimit", &CharacterJoint::lowTwistLimit);
        t.Field("highTwistLimit", &CharacterJoint::highTwistLimit);
        t.Field("swing1Limit", &CharacterJoint::swing1Limit);
        t.Field("swing2Limit", &CharacterJoint::swing2Limit);
        t.Field("enableCollision", &CharacterJoint::enableCollision);
    });
}

}  // namespace Platform
