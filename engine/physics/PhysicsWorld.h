#pragma once
// The physics service on Bullet: one dynamics world with a dynamic AABB tree broadphase, stepped
// once per fixed step by exactly the fixed step. Before each step it moves kinematic bodies and
// static colliders to their transforms and moves dynamic bodies whose transforms code has written,
// sweeping a body that went far (for its size) along its way so that it meets what it passed
// through; after it, it writes dynamic poses back (parents before children) and gathers the
// collider pairs that began to touch, which DispatchEvents delivers in a fixed order.
#include <cstdint>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/Physics.h"

namespace Platform {

class BulletWorld final {
public:
    // `pairCapacity`: touching pairs the world holds without heap allocation; past it Bullet takes
    // each new pair's memory from the heap. The pools are written through when the world is made,
    // so every slot is resident for the whole run (about 1.1 KB a pair): the default covers a
    // crowded level's usual pairs, not its rare peaks (about 2,000 in the thirtieth level).
    explicit BulletWorld(int pairCapacity = 1024);
    ~BulletWorld();

    // The world of the current engine, or null when its physics service is not a BulletWorld.
    static BulletWorld* Current();

    void Step(float dt);
    void DispatchEvents();

    Vec3 Gravity() const;
    void Gravity(const Vec3& g);

    // Counts for tests and measurements, of the world with every waiting rebuild done.
    int CollisionObjectCount() {
        RebuildPending();
        return m_world->getNumCollisionObjects();
    }
    int ConstraintCount() {
        RebuildPending();
        return m_world->getNumConstraints();
    }
    int TouchingPairCount() const { return static_cast<int>(m_pairs.size()); }
    // Bodies put into Bullet's world, and taken out of it again, since the world was made.
    long BodiesBuilt() const { return m_bodiesBuilt; }
    long BodiesTakenOut() const { return m_bodiesTakenOut; }
    // Simulated (dynamic) bodies in the world, and those of them awake: the ones a step solves.
    int DynamicBodyCount() const { return static_cast<int>(m_dynamic.size()); }
    int AwakeBodyCount() const;
    // The narrowphase leaves out the pairs whose outcome it knows without running (see
    // CrowdDispatcher in PhysicsWorld.cpp); off, every pair goes through Bullet's own pass. The
    // world comes out the same to the bit either way. On by default.
    void SkipKnownPairs(bool on);
    // Pairs left out so far: a sleeping body on a static collider that stayed put, and a box and
    // a capsule too far apart to touch.
    long PairsSkippedSettled() const;
    long PairsSkippedApart() const;
    btDiscreteDynamicsWorld& Native() { return *m_world; }

    // ---- used by the components --------------------------------------------------------------
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void ColliderChanged(Collider& c);
    void AddBody(Rigidbody& b);
    void RemoveBody(Rigidbody& b);
    void BodyModeChanged(Rigidbody& b);  // kinematic flag: out of the world and in again
    void BodySettingsChanged(Rigidbody& b);
    // Builds a body whose rebuild is waiting now (see RequestRebuild).
    void Settle(Rigidbody& b);
    void AddJoint(CharacterJoint& j);
    void RemoveJoint(CharacterJoint& j);

private:
    // Collision groups: who may meet whom is settled in the broadphase.
    enum Group : int {
        GroupStatic = 1,
        GroupKinematic = 2,
        GroupDynamic = 4,
        GroupStaticTrigger = 8,
        GroupBodyTrigger = 16,
    };
    struct Event {
        Ref<Collider> a, b;  // a has the lower serial
        bool trigger = false;
        Vec3 point{0.f};
        Vec3 normalOnA{0.f};  // from b toward a
        Vec3 velocityA{0.f}, velocityB{0.f};
        uint64_t key = 0;
    };
    class Filter;
    class SweepHits;

    // Collider placement.
    void BuildShape(Collider& c);
    void Attach(Collider& c, bool rebuild);
    void Detach(Collider& c);
    void AddOwnObject(Collider& c);
    void RemoveOwnObject(Collider& c);
    Rigidbody* OwnerBodyOf(const Collider& c) const;
    Pose ColliderPose(const Collider& c) const;

    // Bodies.
    void Rebuild(Rigidbody& b);
    void RequestRebuild(Rigidbody& b);
    void RebuildPending();
    void TakeOut(Rigidbody& b);
    void ApplySettings(Rigidbody& b);
    void WriteBack(Rigidbody& b);

    // Joints.
    void LinkPendingJoints();
    void Unlink(CharacterJoint& j);
    void BuildConstraint(CharacterJoint& j);
    void DropConstraint(CharacterJoint& j);

    void WakeTouching(const btCollisionObject& o);
    // A body's move from `from` to where it now stands, swept when it is long for its size.
    void NoteMove(Rigidbody& b, const btTransform& from);
    void SweepMoves();
    void NoteSweptHit(Collider& self, Collider* other, const Vec3& point, const Vec3& normal);
    void GatherEvents();
    void Purge(uint32_t serial);
    void DeliverSide(const Ref<Collider>& self, const Ref<Collider>& other, const Event& e, bool sideA);
    void Deliver(GameObject& target, const Ref<Collider>& other, const Collision* collision);
    // What a world object stands for: the body it belongs to, the collider of a contact point.
    static const void* BodyOf(const btCollisionObject* o);
    static Collider* ColliderOf(const btCollisionObject* o, int childIndex);
    static Vec3 VelocityOf(const Collider& c);

    template <class T>
    static void ListAdd(std::vector<T*>& list, T& item);
    template <class T>
    static void ListRemove(std::vector<T*>& list, T& item);

    std::unique_ptr<btDefaultCollisionConfiguration> m_config;
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
    std::unique_ptr<btDbvtBroadphase> m_broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_world;
    std::unique_ptr<Filter> m_filter;

    std::vector<Rigidbody*> m_dynamic;   // in the world, dynamic; sorted by depth before write-back
    std::vector<Rigidbody*> m_kinematic;  // in the world, kinematic
    std::vector<Collider*> m_own;         // colliders with world objects of their own
    std::vector<CharacterJoint*> m_pendingJoints;
    std::vector<Rigidbody*> m_pendingRebuilds;  // bodies to build before the next step
    bool m_dynamicOrderDirty = false;

    std::vector<uint64_t> m_pairs;      // collider pairs touching after the last step, sorted
    std::vector<uint64_t> m_nextPairs;  // scratch for the pairs of this step
    std::vector<Event> m_events;        // began touching in the last step, in delivery order
    struct Move {
        Rigidbody* body;
        btTransform from;
    };
    std::vector<Move> m_moves;          // this step's long moves, to sweep
    std::vector<Event> m_swept;         // what this step's sweeps met, merged into the step's events
    std::vector<Id> m_scratch;          // components of a receiving object
    uint32_t m_nextSerial = 1;
    long m_bodiesBuilt = 0, m_bodiesTakenOut = 0;
};

}  // namespace Platform
