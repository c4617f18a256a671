// The Bullet world behind the physics components: how colliders become world objects, how bodies
// are (re)built, how poses flow between transforms and bodies around each step, and how contact
// and trigger beginnings are found and delivered.
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace Platform {
namespace {

// A pair counts as touching from the step its closest points come within this distance, and stays
// touching for as long as Bullet keeps contact points for it (a little farther), so a resting
// contact does not flicker in and out.
constexpr float kTouchDistance = 0.01f;
// A body moved between two steps by more than this share of its thinnest half-extent is swept along
// its way: a shorter move cannot carry it past anything it would touch at its end.
constexpr float kSweepShare = 0.5f;
// What a world object's user pointer is.
constexpr int kOwnCollider = 1;
constexpr int kBody = 2;

btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
btTransform ToBt(const Pose& p) { return btTransform(ToBt(p.rotation), ToBt(p.position)); }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
Pose FromBt(const btTransform& t) { return {FromBt(t.getOrigin()), FromBt(t.getRotation())}; }

Pose Compose(const Pose& a, const Pose& b) { return {a.position + a.rotation * b.position, a.rotation * b.rotation}; }
Pose Inverse(const Pose& a) {
    const Quat inv = glm::conjugate(a.rotation);
    return {inv * -a.position, inv};
}
Pose ObjectPose(const GameObject& o) { return {o.transform().Position(), o.transform().Rotation()}; }

int Depth(const GameObject& o) {
    int d = 0;
    for (const Transform* t = o.transform().Parent(); t; t = t->Parent()) ++d;
    return d;
}

uint64_t PairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
}

float Volume(const ColliderShape& s, const Vec3& scale) {
    const Vec3 k = glm::abs(scale);
    switch (s.kind) {
        case ColliderShape::Box: return std::abs(s.size.x * s.size.y * s.size.z) * k.x * k.y * k.z;
        case ColliderShape::Sphere: {
            const float r = s.radius * std::max({k.x, k.y, k.z});
            return 4.18879f * r * r * r;
        }
        case ColliderShape::Capsule: {
            const int a = s.direction;
            const float r = s.radius * std::max(k[(a + 1) % 3], k[(a + 2) % 3]);
            const float h = std::max(0.f, s.height * k[a] - 2.f * r);
            return 3.14159265f * r * r * h + 4.18879f * r * r * r;
        }
    }
    return 0.f;
}

}  // namespace

namespace {

int IslandOf(const btTypedConstraint* c) {
    const int a = c->getRigidBodyA().getIslandTag();
    return a >= 0 ? a : c->getRigidBodyB().getIslandTag();
}

// Bullet's own island pass looks for each island's joints by scanning every joint of the world, so
// a crowd of separate islands costs islands x joints per step. This pass finds them by binary search
// in the joints sorted by island, and otherwise solves as Bullet does: small islands in batches.
class IslandSolver : public btSimulationIslandManager::IslandCallback {
public:
    void Setup(btContactSolverInfo& info, btConstraintSolver* solver, btTypedConstraint** sorted, int count,
               btDispatcher* dispatcher) {
        m_info = &info;
        m_solver = solver;
        m_sorted = sorted;
        m_count = count;
        m_dispatcher = dispatcher;
        m_bodies.resize(0);
        m_manifolds.resize(0);
        m_constraints.resize(0);
    }
    void processIsland(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                       int numManifolds, int islandId) override {
        if (islandId < 0) {
            m_solver->solveGroup(bodies, numBodies, manifolds, numManifolds, m_sorted, m_count, *m_info, nullptr,
                                 m_dispatcher);
            return;
        }
        btTypedConstraint** first = std::lower_bound(m_sorted, m_sorted + m_count, islandId,
                                                     [](const btTypedConstraint* c, int id) { return IslandOf(c) < id; });
        btTypedConstraint** last = first;
        while (last != m_sorted + m_count && IslandOf(*last) == islandId) ++last;
        const int joints = static_cast<int>(last - first);
        if (m_info->m_minimumSolverBatchSize <= 1) {
            m_solver->solveGroup(bodies, numBodies, manifolds, numManifolds, joints ? first : nullptr, joints, *m_info,
                                 nullptr, m_dispatcher);
            return;
        }
        for (int i = 0; i < numBodies; ++i) m_bodies.push_back(bodies[i]);
        for (int i = 0; i < numManifolds; ++i) m_manifolds.push_back(manifolds[i]);
        for (int i = 0; i < joints; ++i) m_constraints.push_back(first[i]);
        if (m_manifolds.size() + m_constraints.size() > m_info->m_minimumSolverBatchSize) Flush();
    }
    void Flush() {
        m_solver->solveGroup(m_bodies.size() ? &m_bodies[0] : nullptr, m_bodies.size(),
                             m_manifolds.size() ? &m_manifolds[0] : nullptr, m_manifolds.size(),
                             m_constraints.size() ? &m_constraints[0] : nullptr, m_constraints.size(), *m_info, nullptr,
                             m_dispatcher);
        m_bodies.resize(0);
        m_manifolds.resize(0);
        m_constraints.resize(0);
    }

private:
    btContactSolverInfo* m_info = nullptr;
    btConstraintSolver* m_solver = nullptr;
    btTypedConstraint** m_sorted = nullptr;
    int m_count = 0;
    btDispatcher* m_dispatcher = nullptr;
    btAlignedObjectArray<btCollisionObject*> m_bodies;
    btAlignedObjectArray<btPersistentManifold*> m_manifolds;
    btAlignedObjectArray<btTypedConstraint*> m_constraints;
};

// A lower bound of the distance between a box and a capsule, margins included: the gap along each
// of the box's axes, and the gap between the capsule and the sphere around the box.
float BoxCapsuleGap(const btCollisionObject& boxObject, const btBoxShape& box, const btCollisionObject& capsuleObject,
                    const btCapsuleShape& capsule) {
    const btTransform& tb = boxObject.getWorldTransform();
    const btTransform& tc = capsuleObject.getWorldTransform();
    btVector3 half(0.f, 0.f, 0.f);
    half[capsule.getUpAxis()] = capsule.getHalfHeight();
    const btVector3 along = tc.getBasis() * half;
    const btVector3 p0 = tb.invXform(tc.getOrigin() - along), p1 = tb.invXform(tc.getOrigin() + along);
    const btVector3 h = box.getHalfExtentsWithMargin();
    const float r = capsule.getRadius();
    float gap = -BT_LARGE_FLOAT;
    for (int i = 0; i < 3; ++i) {
        const float lo = std::min(p0[i], p1[i]), hi = std::max(p0[i], p1[i]);
        gap = std::max(gap, std::max(lo - h[i], -h[i] - hi) - r);
    }
    const btVector3 s = p1 - p0;
    const float len2 = s.length2();
    const float t = len2 > 0.f ? std::clamp(-p0.dot(s) / len2, 0.f, 1.f) : 0.f;
    return std::max(gap, (p0 + s * t).length() - h.length() - r);
}

// The narrowphase without the pairs whose outcome is known beforehand, leaving every contact
// manifold as Bullet's own pass leaves it (the step's results stay the same to the bit):
// - a sleeping body against a static collider that did not move this step. Neither has moved since
//   the pass last ran on the two, and the pass run again on the same poses finds the same points.
// - a box and a capsule with no contact points, farther apart than the distance at which Bullet
//   keeps a point (with room for rounding): the pass would find none again. In a crowd these are
//   most pairs, the bones of one figure near each other.
class CrowdDispatcher : public btCollisionDispatcher {
public:
    explicit CrowdDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
        setNearCallback(Near);
    }
    // Numbers the steps; a static collider placed anew in a step carries that step's number.
    int step = 0;
    bool skipping = true;
    long skippedSettled = 0, skippedApart = 0;

private:
    // Beyond the manifold's breaking distance, what a box and a capsule must be apart to be skipped.
    static constexpr float kGapRoom = 0.01f;
    btManifoldArray m_found;  // a pair's manifolds, reused

    static bool Settled(const btCollisionObject& a, const btCollisionObject& b, int step) {
        return a.isStaticObject() && a.getUserIndex2() != step && b.getActivationState() == ISLAND_SLEEPING;
    }
    bool Apart(const btCollisionObject& a, const btCollisionObject& b, btCollisionAlgorithm& algorithm) {
        const btCollisionShape* sa = a.getCollisionShape();
        const btCollisionShape* sb = b.getCollisionShape();
        if (sa->getShapeType() != BOX_SHAPE_PROXYTYPE || sb->getShapeType() != CAPSULE_SHAPE_PROXYTYPE) return false;
        m_found.resize(0);  // keeps its capacity: no allocation per pair
        algorithm.getAllContactManifolds(m_found);
        if (m_found.size() != 1 || m_found[0]->getNumContacts() != 0) return false;
        return BoxCapsuleGap(a, *static_cast<const btBoxShape*>(sa), b, *static_cast<const btCapsuleShape*>(sb)) >
               m_found[0]->getContactBreakingThreshold() + kGapRoom;
    }
    static void Near(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
        auto& self = static_cast<CrowdDispatcher&>(dispatcher);
        if (pair.m_algorithm && self.skipping) {
            const auto& a = *static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
            const auto& b = *static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
            if (Settled(a, b, self.step) || Settled(b, a, self.step)) {
                ++self.skippedSettled;
                return;
            }
            if (self.Apart(a, b, *pair.m_algorithm) || self.Apart(b, a, *pair.m_algorithm)) {
                ++self.skippedApart;
                return;
            }
        }
        defaultNearCallback(pair, dispatcher, info);
    }
};

// The dynamics world with the island pass above.
class CrowdWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    // Bounds of the simulated bodies that are awake. Kinematic bodies and static colliders move
    // only where the world places them before a step, which updates their bounds there and then;
    // refreshing every one of them each step grew faster than the crowd.
    void updateAabbs() override {
        BT_PROFILE("updateAabbs");
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            if (!o->isStaticOrKinematicObject() && o->isActive()) updateSingleAabb(o);
        }
    }

protected:
    void solveConstraints(btContactSolverInfo& info) override {
        m_sortedConstraints.resize(m_constraints.size());
        for (int i = 0; i < m_constraints.size(); ++i) m_sortedConstraints[i] = m_constraints[i];
        btTypedConstraint** sorted = m_sortedConstraints.size() ? &m_sortedConstraints[0] : nullptr;
        const int count = m_sortedConstraints.size();
        std::sort(sorted, sorted + count,
                  [](const btTypedConstraint* a, const btTypedConstraint* b) { return IslandOf(a) < IslandOf(b); });
        m_islands.Setup(info, m_constraintSolver, sorted, count, getDispatcher());
        m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
        m_islandManager->buildAndProcessIslands(getDispatcher(), this, &m_islands);
        m_islands.Flush();
        m_constraintSolver->allSolved(info, m_debugDrawer);
    }

private:
    IslandSolver m_islands;
};

}  // namespace

// Who may meet whom: the group and mask test, and never two parts of one body.
class BulletWorld::Filter : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const void* b0 = BodyOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const void* b1 = BodyOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        return !b0 || b0 != b1;
    }
};

namespace {
int MaskOf(int group) {
    constexpr int S = 1, K = 2, D = 4, TS = 8, TB = 16;
    switch (group) {
        case S: return D | TB;                 // static solids meet dynamic bodies and body triggers
        case K: return D | TS | TB;            // kinematic: no contact with static or kinematic
        case D: return S | K | D | TS | TB;
        case TS: return K | D | TB;            // a trigger needs a rigid body on one side
        case TB: return S | K | D | TS | TB;
        default: return 0;
    }
}
}  // namespace

const void* BulletWorld::BodyOf(const btCollisionObject* o) {
    if (o->getUserIndex() == kBody) return o->getUserPointer();
    if (o->getUserIndex() == kOwnCollider) return static_cast<const Collider*>(o->getUserPointer())->m_body;
    return nullptr;
}

// ---- construction ------------------------------------------------------------------------------

BulletWorld::BulletWorld(int pairCapacity) {
    // Contact manifolds and pair algorithms come from pools sized up front; past them Bullet falls
    // back to the heap.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = std::max(64, pairCapacity);
    pools.m_defaultMaxCollisionAlgorithmPoolSize = std::max(64, pairCapacity);
    m_config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    m_dispatcher = std::make_unique<CrowdDispatcher>(m_config.get());
    m_broadphase = std::make_unique<btDbvtBroadphase>();
    m_solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    m_world = std::make_unique<CrowdWorld>(m_dispatcher.get(), m_broadphase.get(), m_solver.get(), m_config.get());
    m_world->setGravity(btVector3(0.f, -9.81f, 0.f));
    // Sleeping bodies keep their bounds; moved kinematic bodies and static colliders update theirs
    // explicitly (CrowdWorld::updateAabbs).
    m_world->setForceUpdateAllAabbs(false);
    m_filter = std::make_unique<Filter>();
    m_world->getPairCache()->setOverlapFilterCallback(m_filter.get());
    m_pairs.reserve(256);
    m_nextPairs.reserve(256);
    m_events.reserve(64);
    m_moves.reserve(64);
    m_swept.reserve(64);
    m_scratch.reserve(16);
    m_pendingRebuilds.reserve(256);
}

BulletWorld::~BulletWorld() {
    // Components outlive the world only when a service is replaced; take their objects out.
    for (Rigidbody* b : std::vector<Rigidbody*>(m_dynamic)) TakeOut(*b);
    for (Rigidbody* b : std::vector<Rigidbody*>(m_kinematic)) TakeOut(*b);
    for (Collider* c : std::vector<Collider*>(m_own)) RemoveOwnObject(*c);
    for (int i = m_world->getNumConstraints() - 1; i >= 0; --i)
        m_world->removeConstraint(m_world->getConstraint(i));
}

BulletWorld* BulletWorld::Current() {
    return Engine::HasCurrent() ? Engine::Current().Physics() : nullptr;
}

Vec3 BulletWorld::Gravity() const { return FromBt(m_world->getGravity()); }

void BulletWorld::Gravity(const Vec3& g) {
    m_world->setGravity(ToBt(g));
    for (Rigidbody* b : m_dynamic)
        if (b->m_useGravity) b->m_rb->setGravity(ToBt(g));
}

template <class T>
void BulletWorld::ListAdd(std::vector<T*>& list, T& item) {
    item.m_listIndex = static_cast<int32_t>(list.size());
    list.push_back(&item);
}

template <class T>
void BulletWorld::ListRemove(std::vector<T*>& list, T& item) {
    const int32_t i = item.m_listIndex;
    if (i < 0 || i >= static_cast<int32_t>(list.size()) || list[i] != &item) return;
    list[i] = list.back();
    list[i]->m_listIndex = i;
    list.pop_back();
    item.m_listIndex = -1;
}

// ---- colliders -----------------------------------------------------------------------------------

void BulletWorld::AddCollider(Collider& c) {
    c.m_registered = true;
    if (!c.m_serial) c.m_serial = m_nextSerial++;
    BuildShape(c);
    Attach(c, true);
}

void BulletWorld::RemoveCollider(Collider& c) {
    Detach(c);
    Purge(c.m_serial);
    c.m_shape.reset();
    c.m_registered = false;
}

void BulletWorld::ColliderChanged(Collider& c) {
    const bool wasTrigger = c.m_object && c.m_object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE;
    Detach(c);
    // A collider that turns into a trigger (or back) begins its pairs anew.
    if (wasTrigger != c.m_isTrigger) Purge(c.m_serial);
    BuildShape(c);
    Attach(c, true);
}

void BulletWorld::BuildShape(Collider& c) {
    const Vec3 scale = glm::abs(c.gameObject().transform().LossyScale());
    const ColliderShape s = c.Shape();
    c.m_shapeScale = scale;
    switch (s.kind) {
        case ColliderShape::Box: {
            const Vec3 half = glm::max(glm::abs(s.size) * scale * 0.5f, Vec3(1e-3f));
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            box->setMargin(std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})));
            c.m_shape = std::move(box);
            break;
        }
        case ColliderShape::Sphere:
            c.m_shape = std::make_unique<btSphereShape>(std::max(1e-3f, s.radius * std::max({scale.x, scale.y, scale.z})));
            break;
        case ColliderShape::Capsule: {
            const int a = s.direction;
            const float r = std::max(1e-3f, s.radius * std::max(scale[(a + 1) % 3], scale[(a + 2) % 3]));
            const float h = std::max(0.f, s.height * scale[a] - 2.f * r);
            if (a == 0)
                c.m_shape = std::make_unique<btCapsuleShapeX>(r, h);
            else if (a == 2)
                c.m_shape = std::make_unique<btCapsuleShapeZ>(r, h);
            else
                c.m_shape = std::make_unique<btCapsuleShape>(r, h);
            break;
        }
    }
}

Pose BulletWorld::ColliderPose(const Collider& c) const {
    const Transform& t = c.gameObject().transform();
    return {t.TransformPoint(c.m_center), t.Rotation()};
}

Rigidbody* BulletWorld::OwnerBodyOf(const Collider& c) const {
    for (const Transform* t = &c.gameObject().transform(); t; t = t->Parent())
        for (auto& comp : t->gameObject().Components())
            if (auto* b = dynamic_cast<Rigidbody*>(comp.get()); b && b->m_registered) return b;
    return nullptr;
}

void BulletWorld::Attach(Collider& c, bool rebuild) {
    Rigidbody* b = OwnerBodyOf(c);
    c.m_body = b;
    if (c.m_isTrigger || !b) AddOwnObject(c);
    if (!b) return;
    if (c.m_isTrigger) {
        b->m_triggers.push_back(&c);
    } else {
        b->m_solids.push_back(&c);
        if (rebuild) RequestRebuild(*b);
    }
}

void BulletWorld::Detach(Collider& c) {
    if (c.m_object) RemoveOwnObject(c);
    Rigidbody* b = c.m_body;
    if (!b) return;
    c.m_body = nullptr;
    std::erase(b->m_triggers, &c);
    if (std::erase(b->m_solids, &c)) RequestRebuild(*b);
}

void BulletWorld::AddOwnObject(Collider& c) {
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(c.m_shape.get());
    c.m_lastPose = ColliderPose(c);
    obj->setWorldTransform(ToBt(c.m_lastPose));
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c.m_isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj->setCollisionFlags(flags);
    obj->setUserPointer(&c);
    obj->setUserIndex(kOwnCollider);
    const int group = c.m_isTrigger ? (c.m_body ? GroupBodyTrigger : GroupStaticTrigger) : GroupStatic;
    m_world->addCollisionObject(obj.get(), group, MaskOf(group));
    c.m_object = std::move(obj);
    ListAdd(m_own, c);
}

void BulletWorld::RemoveOwnObject(Collider& c) {
    if (!c.m_isTrigger) WakeTouching(*c.m_object);
    m_world->removeCollisionObject(c.m_object.get());
    c.m_object.reset();
    ListRemove(m_own, c);
}

// ---- bodies ----------------------------------------------------------------------------------------

void BulletWorld::AddBody(Rigidbody& b) {
    b.m_registered = true;
    if (!b.m_serial) b.m_serial = m_nextSerial++;
    // Colliders on this object and below (up to the next body) now belong to this body.
    for (Collider* c : b.gameObject().GetComponentsInChildren<Collider>()) {
        if (!c->m_registered || c->m_body == &b || OwnerBodyOf(*c) != &b) continue;
        Detach(*c);
        Attach(*c, false);
    }
    RequestRebuild(b);
}

void BulletWorld::RemoveBody(Rigidbody& b) {
    if (b.m_rebuildPending) {
        b.m_rebuildPending = false;
        std::erase(m_pendingRebuilds, &b);
    }
    TakeOut(b);
    for (CharacterJoint* j : std::vector<CharacterJoint*>(b.m_joints)) Unlink(*j);
    b.m_registered = false;
    // Its colliders go to the next body up, or become static; those on objects going inactive wait
    // for their own removal.
    std::vector<Collider*> parts = std::move(b.m_solids);
    parts.insert(parts.end(), b.m_triggers.begin(), b.m_triggers.end());
    b.m_solids.clear();
    b.m_triggers.clear();
    for (Collider* c : parts) {
        if (c->m_object) RemoveOwnObject(*c);
        c->m_body = nullptr;
        if (c->m_registered && c->IsActiveAndEnabled()) Attach(*c, true);
    }
}

void BulletWorld::BodyModeChanged(Rigidbody& b) { RequestRebuild(b); }

// A body's colliders, kind and settings change many times while a scene goes live (each bone's
// collider attached, then switched off by its ragdoll, its body made kinematic): the body is built
// once, with what it has by then, when the world next needs it — the next step, or a read or push
// of its state (Settle). Taking a body out of Bullet's world scans every touching pair, so building
// it again for each change made loading a crowd quadratic.
void BulletWorld::RequestRebuild(Rigidbody& b) {
    if (b.m_rebuildPending) return;
    b.m_rebuildPending = true;
    m_pendingRebuilds.push_back(&b);
}

void BulletWorld::Settle(Rigidbody& b) {
    if (!b.m_rebuildPending) return;
    b.m_rebuildPending = false;
    Rebuild(b);
}

void BulletWorld::RebuildPending() {
    // A rebuild only builds this body (its joints' constraints wait for both ends), so the list
    // does not grow while it is worked through.
    for (Rigidbody* b : m_pendingRebuilds) Settle(*b);
    m_pendingRebuilds.clear();
}

void BulletWorld::BodySettingsChanged(Rigidbody& b) {
    if (!b.m_rb) return;
    ApplySettings(b);
    b.m_rb->activate(true);
}

void BulletWorld::TakeOut(Rigidbody& b) {
    for (CharacterJoint* j : b.m_joints) DropConstraint(*j);
    if (b.m_rb) {
        m_world->removeRigidBody(b.m_rb.get());
        ++m_bodiesTakenOut;
        if (b.m_rb->isKinematicObject()) {
            ListRemove(m_kinematic, b);
        } else {
            ListRemove(m_dynamic, b);
            m_dynamicOrderDirty = true;
        }
        b.m_rb.reset();
    }
    b.m_compound.reset();
}

// Takes the body out and puts it back with its current solids, kind and settings: Bullet fixes a
// body's collision groups when it is added, so any change of kind goes through here.
void BulletWorld::Rebuild(Rigidbody& b) {
    btVector3 linear(0.f, 0.f, 0.f), angular(0.f, 0.f, 0.f);
    const bool wasDynamic = b.m_rb && !b.m_rb->isKinematicObject();
    if (wasDynamic) {
        linear = b.m_rb->getLinearVelocity();
        angular = b.m_rb->getAngularVelocity();
    }
    TakeOut(b);
    if (!b.m_registered) return;
    const bool dynamic = !b.m_isKinematic;
    const size_t solids = b.m_solids.size();
    if (!dynamic && solids == 0) return;  // nothing to collide with and nothing to simulate

    const Pose objectPose = ObjectPose(b.gameObject());
    const Pose toObject = Inverse(objectPose);
    btCollisionShape* shape = nullptr;
    if (solids == 1) {
        // One solid: the body frame is the collider's own frame.
        Collider& c = *b.m_solids[0];
        b.m_offset = Compose(toObject, ColliderPose(c));
        shape = c.m_shape.get();
    } else {
        // None or several: a compound around the volume-weighted centre of the solids.
        b.m_compound = std::make_unique<btCompoundShape>(false, static_cast<int>(solids));
        std::vector<Pose> parts(solids);
        Vec3 centre(0.f);
        float total = 0.f;
        for (size_t i = 0; i < solids; ++i) {
            const Collider& c = *b.m_solids[i];
            parts[i] = Compose(toObject, ColliderPose(c));
            const float v = Volume(c.Shape(), c.m_shapeScale);
            centre += parts[i].position * v;
            total += v;
        }
        if (total > 0.f) centre /= total;
        b.m_offset = {centre, Quat(1.f, 0.f, 0.f, 0.f)};
        for (size_t i = 0; i < solids; ++i)
            b.m_compound->addChildShape(ToBt(Pose{parts[i].position - centre, parts[i].rotation}),
                                        b.m_solids[i]->m_shape.get());
        shape = b.m_compound.get();
    }

    btRigidBody::btRigidBodyConstructionInfo info(0.f, nullptr, shape, btVector3(0.f, 0.f, 0.f));
    info.m_startWorldTransform = ToBt(Compose(objectPose, b.m_offset));
    b.m_rb = std::make_unique<btRigidBody>(info);
    btRigidBody& rb = *b.m_rb;
    rb.setUserPointer(&b);
    rb.setUserIndex(kBody);
    if (!dynamic) {
        rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setActivationState(DISABLE_DEACTIVATION);
    }
    ApplySettings(b);
    const int group = dynamic ? GroupDynamic : GroupKinematic;
    m_world->addRigidBody(&rb, group, solids ? MaskOf(group) : 0);
    ++m_bodiesBuilt;
    if (dynamic) {
        if (!b.m_useGravity) rb.setGravity(btVector3(0.f, 0.f, 0.f));
        rb.setLinearVelocity(linear);
        rb.setAngularVelocity(angular);
        ListAdd(m_dynamic, b);
        m_dynamicOrderDirty = true;
    } else {
        ListAdd(m_kinematic, b);
    }
    b.m_lastPose = objectPose;
    b.m_depth = Depth(b.gameObject());
    for (CharacterJoint* j : b.m_joints) BuildConstraint(*j);
}

void BulletWorld::ApplySettings(Rigidbody& b) {
    btRigidBody& rb = *b.m_rb;
    if (rb.isKinematicObject()) return;
    const float mass = std::max(b.m_mass, 1e-4f);
    btVector3 inertia(0.f, 0.f, 0.f);
    if (b.m_solids.empty())
        inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);  // a small ball
    else
        rb.getCollisionShape()->calculateLocalInertia(mass, inertia);
    rb.setMassProps(mass, inertia);
    rb.setDamping(1.f - std::exp(-std::max(0.f, b.m_drag)), 1.f - std::exp(-std::max(0.f, b.m_angularDrag)));
    rb.setLinearFactor(btVector3(b.m_freezePositionX ? 0.f : 1.f, b.m_freezePositionY ? 0.f : 1.f,
                                 b.m_freezePositionZ ? 0.f : 1.f));
    rb.setAngularFactor(btVector3(b.m_freezeRotationX ? 0.f : 1.f, b.m_freezeRotationY ? 0.f : 1.f,
                                  b.m_freezeRotationZ ? 0.f : 1.f));
    if (b.m_useGravity) {
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(m_world->getGravity());
    } else {
        rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(btVector3(0.f, 0.f, 0.f));
    }
    rb.updateInertiaTensor();
}

void BulletWorld::WriteBack(Rigidbody& b) {
    const Pose objectPose = Compose(FromBt(b.m_rb->getWorldTransform()), Inverse(b.m_offset));
    Transform& t = b.gameObject().transform();
    t.Position(objectPose.position);
    t.Rotation(objectPose.rotation);
    // What the transform reads back (rounded through the parents) is what the next step compares.
    b.m_lastPose = ObjectPose(b.gameObject());
}

// ---- joints ----------------------------------------------------------------------------------------

void BulletWorld::AddJoint(CharacterJoint& j) {
    j.m_registered = true;
    if (!j.m_pending) {
        j.m_pending = true;
        m_pendingJoints.push_back(&j);
    }
}

void BulletWorld::RemoveJoint(CharacterJoint& j) {
    j.m_registered = false;
    Unlink(j);
    if (j.m_pending) {
        std::erase(m_pendingJoints, &j);
        j.m_pending = false;
    }
}

void BulletWorld::Unlink(CharacterJoint& j) {
    DropConstraint(j);
    if (j.m_a) std::erase(j.m_a->m_joints, &j);
    if (j.m_b) std::erase(j.m_b->m_joints, &j);
    j.m_a = j.m_b = nullptr;
    if (j.m_registered && !j.m_pending) {
        j.m_pending = true;
        m_pendingJoints.push_back(&j);
    }
}

void BulletWorld::LinkPendingJoints() {
    size_t keep = 0;
    for (size_t i = 0; i < m_pendingJoints.size(); ++i) {
        CharacterJoint& j = *m_pendingJoints[i];
        Rigidbody* a = j.gameObject().GetComponent<Rigidbody>();
        Rigidbody* b = j.connectedBody.Get();
        if (!a || !b || a == b || !a->m_registered || !b->m_registered) {
            m_pendingJoints[keep++] = &j;
            continue;
        }
        j.m_pending = false;
        j.m_a = a;
        j.m_b = b;
        a->m_joints.push_back(&j);
        b->m_joints.push_back(&j);
        if (!j.m_framesTaken) {
            // The joint frame: twist along `axis`, first swing about `swingAxis`, at `anchor`.
            const Vec3 x = glm::length(j.axis) > 1e-6f ? glm::normalize(j.axis) : Vec3(1.f, 0.f, 0.f);
            Vec3 z = glm::cross(x, j.swingAxis);
            if (glm::length(z) < 1e-6f) z = glm::cross(x, std::abs(x.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(0, 0, 1));
            z = glm::normalize(z);
            const Vec3 y = glm::cross(z, x);
            const Pose poseA = ObjectPose(a->gameObject());
            const Pose joint{j.gameObject().transform().TransformPoint(j.anchor),
                             glm::normalize(poseA.rotation * glm::quat_cast(glm::mat3(x, y, z)))};
            j.m_frameInA = Compose(Inverse(poseA), joint);
            j.m_frameInB = Compose(Inverse(ObjectPose(b->gameObject())), joint);
            j.m_framesTaken = true;
        }
        BuildConstraint(j);
    }
    m_pendingJoints.resize(keep);
}

void BulletWorld::BuildConstraint(CharacterJoint& j) {
    if (j.m_constraint || !j.m_a || !j.m_b || !j.m_a->m_rb || !j.m_b->m_rb) return;
    if (j.m_a->m_rb->isKinematicObject() && j.m_b->m_rb->isKinematicObject()) return;
    const Pose inA = Compose(Inverse(j.m_a->m_offset), j.m_frameInA);
    const Pose inB = Compose(Inverse(j.m_b->m_offset), j.m_frameInB);
    auto c = std::make_unique<btGeneric6DofSpring2Constraint>(*j.m_a->m_rb, *j.m_b->m_rb, ToBt(inA), ToBt(inB),
                                                              RO_XYZ);
    c->setLinearLowerLimit(btVector3(0.f, 0.f, 0.f));
    c->setLinearUpperLimit(btVector3(0.f, 0.f, 0.f));
    const float low = std::min(j.lowTwistLimit, j.highTwistLimit), high = std::max(j.lowTwistLimit, j.highTwistLimit);
    const float s1 = std::clamp(std::abs(j.swing1Limit), 0.f, 85.f), s2 = std::clamp(std::abs(j.swing2Limit), 0.f, 180.f);
    c->setAngularLowerLimit(btVector3(low, -s1, -s2) * Math::Deg2Rad);
    c->setAngularUpperLimit(btVector3(high, s1, s2) * Math::Deg2Rad);
    m_world->addConstraint(c.get(), !j.enableCollision);
    j.m_constraint = std::move(c);
}

void BulletWorld::DropConstraint(CharacterJoint& j) {
    if (!j.m_constraint) return;
    m_world->removeConstraint(j.m_constraint.get());
    j.m_constraint.reset();
}

// ---- the step --------------------------------------------------------------------------------------

void BulletWorld::Step(float dt) {
    if (!m_pendingRebuilds.empty()) RebuildPending();
    if (!m_pendingJoints.empty()) LinkPendingJoints();

    auto& dispatcher = static_cast<CrowdDispatcher&>(*m_dispatcher);
    ++dispatcher.step;
    // Kinematic bodies go where their transforms are; Bullet derives their velocity from the move.
    m_moves.clear();
    for (Rigidbody* b : m_kinematic) {
        const Pose p = ObjectPose(b->gameObject());
        if (p == b->m_lastPose) continue;
        b->m_lastPose = p;
        const btTransform from = b->m_rb->getWorldTransform();
        b->m_rb->setWorldTransform(ToBt(Compose(p, b->m_offset)));
        m_world->updateSingleAabb(b->m_rb.get());
        NoteMove(*b, from);
    }
    // A dynamic body whose transform code has written since the last step moves there, keeping its
    // velocity.
    for (Rigidbody* b : m_dynamic) {
        btRigidBody& rb = *b->m_rb;
        b->m_stepVelocity = FromBt(rb.getLinearVelocity());
        const Pose p = ObjectPose(b->gameObject());
        if (p == b->m_lastPose) continue;
        b->m_lastPose = p;
        const btTransform from = rb.getWorldTransform();
        const btTransform t = ToBt(Compose(p, b->m_offset));
        rb.setWorldTransform(t);
        rb.setInterpolationWorldTransform(t);
        rb.activate(true);
        NoteMove(*b, from);
    }
    // Static colliders and triggers follow their objects.
    for (Collider* c : m_own) {
        const Pose p = ColliderPose(*c);
        if (p == c->m_lastPose) continue;
        c->m_lastPose = p;
        c->m_object->setWorldTransform(ToBt(p));
        c->m_object->setUserIndex2(dispatcher.step);
        m_world->updateSingleAabb(c->m_object.get());
        if (!c->m_isTrigger) WakeTouching(*c->m_object);
    }

    SweepMoves();

    // One step of exactly dt: the accumulator holds dt, runs one step and is left at zero.
    m_world->stepSimulation(dt, 1, dt);

    // Simulated poses back to the transforms, parents before children.
    if (m_dynamicOrderDirty) {
        std::sort(m_dynamic.begin(), m_dynamic.end(), [](const Rigidbody* x, const Rigidbody* y) {
            return x->m_depth != y->m_depth ? x->m_depth < y->m_depth : x->m_serial < y->m_serial;
        });
        for (size_t i = 0; i < m_dynamic.size(); ++i) m_dynamic[i]->m_listIndex = static_cast<int32_t>(i);
        m_dynamicOrderDirty = false;
    }
    for (Rigidbody* b : m_dynamic)
        if (b->m_rb->isActive()) WriteBack(*b);

    GatherEvents();
}

void BulletWorld::SkipKnownPairs(bool on) { static_cast<CrowdDispatcher&>(*m_dispatcher).skipping = on; }
long BulletWorld::PairsSkippedSettled() const { return static_cast<const CrowdDispatcher&>(*m_dispatcher).skippedSettled; }
long BulletWorld::PairsSkippedApart() const { return static_cast<const CrowdDispatcher&>(*m_dispatcher).skippedApart; }

int BulletWorld::AwakeBodyCount() const {
    int n = 0;
    for (const Rigidbody* b : m_dynamic) n += b->m_rb->isActive() ? 1 : 0;
    return n;
}

// Bodies resting on a static collider that moves or leaves must not stay asleep in the air.
void BulletWorld::WakeTouching(const btCollisionObject& o) {
    const int manifolds = m_dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = m_dispatcher->getManifoldByIndexInternal(i);
        if (m->getBody0() == &o) const_cast<btCollisionObject*>(m->getBody1())->activate(true);
        if (m->getBody1() == &o) const_cast<btCollisionObject*>(m->getBody0())->activate(true);
    }
}

Collider* BulletWorld::ColliderOf(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kOwnCollider) return static_cast<Collider*>(o->getUserPointer());
    if (o->getUserIndex() != kBody) return nullptr;
    const auto* b = static_cast<const Rigidbody*>(o->getUserPointer());
    if (b->m_solids.empty()) return nullptr;
    const int n = static_cast<int>(b->m_solids.size());
    return b->m_solids[childIndex >= 0 && childIndex < n ? childIndex : 0];
}

Vec3 BulletWorld::VelocityOf(const Collider& c) {
    const Rigidbody* b = c.m_body;
    if (!b || !b->m_rb) return Vec3(0.f);
    return b->m_rb->isKinematicObject() ? FromBt(b->m_rb->getLinearVelocity()) : b->m_stepVelocity;
}

void BulletWorld::NoteMove(Rigidbody& b, const btTransform& from) {
    const btCollisionShape* shape = b.m_rb->getCollisionShape();
    if (!shape || !shape->isConvex() || b.m_solids.empty()) return;
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 half = (hi - lo) * 0.5f;
    const float thinnest = std::min({half.x(), half.y(), half.z()});
    const float travel = (b.m_rb->getWorldTransform().getOrigin() - from.getOrigin()).length();
    if (travel > kSweepShare * thinnest) m_moves.push_back({&b, from});
}

// Every world object a swept shape meets on its way, not only the nearest.
class BulletWorld::SweepHits : public btCollisionWorld::ConvexResultCallback {
public:
    SweepHits(BulletWorld& world, Rigidbody& body) : m_world(world), m_body(body) {
        const btBroadphaseProxy* proxy = body.m_rb->getBroadphaseHandle();
        m_collisionFilterGroup = proxy->m_collisionFilterGroup;
        m_collisionFilterMask = proxy->m_collisionFilterMask;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ConvexResultCallback::needsCollision(proxy)) return false;
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != m_body.m_rb.get() && BodyOf(o) != &m_body;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btVector3 normal =
            normalInWorldSpace ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        m_world.NoteSweptHit(*m_body.m_solids[0], ColliderOf(r.m_hitCollisionObject, child), FromBt(r.m_hitPointLocal),
                             FromBt(normal));
        return m_closestHitFraction;  // unchanged: the later hits are wanted too
    }

private:
    BulletWorld& m_world;
    Rigidbody& m_body;
};

void BulletWorld::NoteSweptHit(Collider& self, Collider* other, const Vec3& point, const Vec3& normal) {
    if (!other || other == &self) return;
    const uint64_t key = PairKey(self.m_serial, other->m_serial);
    if (std::binary_search(m_pairs.begin(), m_pairs.end(), key)) return;  // touching already
    const bool swap = self.m_serial > other->m_serial;
    Event e;
    e.a = swap ? other : &self;
    e.b = swap ? &self : other;
    e.trigger = self.m_isTrigger || other->m_isTrigger;
    e.point = point;
    // The sweep's normal points from what was hit toward the moving body.
    e.normalOnA = swap ? -normal : normal;
    e.key = key;
    m_swept.push_back(e);
}

// What each long move passed through on its way, as pairs that begin in this step unless they were
// touching already. The other objects stand where this step puts them.
void BulletWorld::SweepMoves() {
    m_swept.clear();
    if (m_moves.empty()) return;
    m_world->updateAabbs();
    for (const Move& m : m_moves) {
        btRigidBody& rb = *m.body->m_rb;
        SweepHits hits(*this, *m.body);
        m_world->convexSweepTest(static_cast<const btConvexShape*>(rb.getCollisionShape()), m.from,
                                 rb.getWorldTransform(), hits);
    }
}

// Every pair of colliders touching now; the ones that were not touching before the step began.
void BulletWorld::GatherEvents() {
    m_nextPairs.clear();
    m_events.clear();
    const int manifolds = m_dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = m_dispatcher->getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (points == 0) continue;
        int best = 0;
        for (int k = 1; k < points; ++k)
            if (m->getContactPoint(k).getDistance() < m->getContactPoint(best).getDistance()) best = k;
        const btManifoldPoint& pt = m->getContactPoint(best);
        Collider* c0 = ColliderOf(m->getBody0(), pt.m_index0);
        Collider* c1 = ColliderOf(m->getBody1(), pt.m_index1);
        if (!c0 || !c1 || c0 == c1) continue;
        const uint64_t key = PairKey(c0->m_serial, c1->m_serial);
        const bool was = std::binary_search(m_pairs.begin(), m_pairs.end(), key);
        if (!was && pt.getDistance() > kTouchDistance) continue;
        m_nextPairs.push_back(key);
        if (was) continue;
        Event e;
        const bool swap = c0->m_serial > c1->m_serial;
        Collider* a = swap ? c1 : c0;
        Collider* b = swap ? c0 : c1;
        e.a = a;
        e.b = b;
        e.trigger = a->m_isTrigger || b->m_isTrigger;
        e.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
        // Bullet's normal points from body 1 toward body 0.
        e.normalOnA = FromBt(pt.m_normalWorldOnB) * (swap ? -1.f : 1.f);
        e.velocityA = VelocityOf(*a);
        e.velocityB = VelocityOf(*b);
        e.key = key;
        m_events.push_back(e);
    }
    std::sort(m_nextPairs.begin(), m_nextPairs.end());
    m_nextPairs.erase(std::unique(m_nextPairs.begin(), m_nextPairs.end()), m_nextPairs.end());
    // What the step's sweeps met on the way begins too, touching now or not: it was passed through.
    const size_t touching = m_nextPairs.size();
    for (Event& e : m_swept) {
        const Collider* a = e.a.Get();
        const Collider* b = e.b.Get();
        if (!a || !b || std::binary_search(m_nextPairs.begin(), m_nextPairs.begin() + touching, e.key)) continue;
        e.velocityA = VelocityOf(*a);
        e.velocityB = VelocityOf(*b);
        m_nextPairs.push_back(e.key);
        m_events.push_back(e);
    }
    m_swept.clear();
    if (m_nextPairs.size() > touching) {
        std::sort(m_nextPairs.begin(), m_nextPairs.end());
        m_nextPairs.erase(std::unique(m_nextPairs.begin(), m_nextPairs.end()), m_nextPairs.end());
    }
    m_pairs.swap(m_nextPairs);
    std::sort(m_events.begin(), m_events.end(), [](const Event& x, const Event& y) { return x.key < y.key; });
    m_events.erase(std::unique(m_events.begin(), m_events.end(),
                               [](const Event& x, const Event& y) { return x.key == y.key; }),
                   m_events.end());
}

void BulletWorld::Purge(uint32_t serial) {
    std::erase_if(m_pairs, [serial](uint64_t k) {
        return static_cast<uint32_t>(k >> 32) == serial || static_cast<uint32_t>(k) == serial;
    });
}

// ---- delivery --------------------------------------------------------------------------------------

void BulletWorld::Deliver(GameObject& target, const Ref<Collider>& other, const Collision* collision) {
    m_scratch.clear();
    for (auto& c : target.Components()) m_scratch.push_back(IdOf(c.get()));
    for (size_t i = 0; i < m_scratch.size(); ++i) {
        Component* c = ResolveComponent(m_scratch[i]);
        Collider* o = other.Get();
        if (!o) return;
        if (!c || !c->IsActiveAndEnabled()) continue;
        if (collision)
            c->OnCollisionEnter(*collision);
        else
            c->OnTriggerEnter(*o);
    }
}

void BulletWorld::DeliverSide(const Ref<Collider>& self, const Ref<Collider>& other, const Event& e, bool sideA) {
    Collider* me = self.Get();
    Collider* you = other.Get();
    if (!me || !you) return;
    // An object whose destruction was asked for (by an earlier reaction in this dispatch, or
    // earlier in the frame) reports nothing more, though it is freed only at the end of the frame.
    if (me->gameObject().IsBeingDestroyed() || you->gameObject().IsBeingDestroyed()) return;
    if (e.trigger) {
        // To the collider's object, and to its body's object when that is another one.
        GameObject* own = &me->gameObject();
        GameObject* bodyObject = me->m_body ? &me->m_body->gameObject() : nullptr;
        const ObjRef second = bodyObject != own ? ObjRef(bodyObject) : ObjRef();
        Deliver(*own, other, nullptr);
        if (GameObject* o = second.Get()) Deliver(*o, other, nullptr);
        return;
    }
    // To the object of the body the collider belongs to (its own object when static).
    Collision col;
    col.collider = you;
    col.thisCollider = me;
    col.rigidbody = you->m_body;
    col.gameObject = you->m_body ? &you->m_body->gameObject() : &you->gameObject();
    col.transform = &col.gameObject->transform();
    col.point = e.point;
    col.normal = sideA ? e.normalOnA : -e.normalOnA;
    col.relativeVelocity = sideA ? e.velocityA - e.velocityB : e.velocityB - e.velocityA;
    GameObject& target = me->m_body ? me->m_body->gameObject() : me->gameObject();
    Deliver(target, other, &col);
}

// In pair order (the colliders' order of entry into the world): the first collider's side, then the
// other's. A pair whose collider has left the world since the step (disabled by an earlier
// reaction, say) is skipped.
void BulletWorld::DispatchEvents() {
    for (size_t i = 0; i < m_events.size(); ++i) {
        const Event e = m_events[i];
        const Collider* a = e.a.Get();
        const Collider* b = e.b.Get();
        if (!a || !b || !a->m_registered || !b->m_registered) continue;
        DeliverSide(e.a, e.b, e, true);
        DeliverSide(e.b, e.a, e, false);
    }
    m_events.clear();
}

}  // namespace Platform
