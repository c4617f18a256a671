// Rigid-body physics on Bullet, through the real frame loop: which pairs report, how often, to whom,
// what leaving the world does, how poses flow between transforms and bodies, ragdoll joints,
// scene data, and determinism.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/SceneData.h"

using namespace Platform;

namespace {

// Records what reaches its object.
struct Hits : Component {
    std::vector<std::string> triggers;  // "name/tag" of the other collider's object
    std::vector<Collision> contacts;
    std::function<void(Collider&)> onTrigger;
    std::function<void(const Collision&)> onContact;
    void OnTriggerEnter(Collider& other) override {
        triggers.push_back(other.gameObject().Name() + "/" + other.gameObject().Tag());
        if (onTrigger) onTrigger(other);
    }
    void OnCollisionEnter(const Collision& c) override {
        contacts.push_back(c);
        if (onContact) onContact(c);
    }
};

// Moves its object from `from` to `to` over `duration` seconds of frame time, as a tween does.
struct Mover : Component {
    Vec3 from{0.f}, to{0.f};
    float duration = 1.f;
    float elapsed = 0.f;
    void Update() override {
        elapsed += Time::DeltaTime();
        transform().Position(glm::mix(from, to, std::min(1.f, elapsed / duration)));
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { Log::Console(false); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0 / 60.0);
    }
    BulletWorld& World() { return *BulletWorld::Current(); }

    GameObject& Box(const std::string& name, const Vec3& pos, const Vec3& size, GameObject* parent = nullptr) {
        GameObject& o = engine.CreateObject(name, parent);
        if (parent)
            o.transform().LocalPosition(pos);
        else
            o.transform().Position(pos);
        o.AddComponent<BoxCollider>()->Size(size);
        return o;
    }
    Rigidbody& Body(GameObject& o, bool kinematic, bool gravity = true) {
        auto* rb = o.AddComponent<Rigidbody>();
        rb->IsKinematic(kinematic);
        rb->UseGravity(gravity);
        return *rb;
    }
    GameObject& Ground() { return Box("Ground", {0, -0.5f, 0}, {40, 1, 40}); }
    Mover& Move(GameObject& o, Vec3 from, Vec3 to, float duration) {
        auto* m = o.AddComponent<Mover>();
        m->from = from;
        m->to = to;
        m->duration = duration;
        o.transform().Position(from);
        return *m;
    }

    Engine engine;
};

// ---- which pairs report -------------------------------------------------------------------------

enum class Kind { Static, StaticTrigger, Kinematic, KinematicTrigger, Dynamic };

struct PairCase {
    const char* name;
    Kind mover, still;
    int triggers, contacts;  // events expected on each side
};

TEST_F(PhysicsTest, PairsReportByTheUsualRulesOncePerBeginning) {
    const PairCase cases[] = {
        {"kinematic into static trigger", Kind::Kinematic, Kind::StaticTrigger, 1, 0},
        {"static into static trigger", Kind::Static, Kind::StaticTrigger, 0, 0},
        {"kinematic into static", Kind::Kinematic, Kind::Static, 0, 0},
        {"kinematic into kinematic", Kind::Kinematic, Kind::Kinematic, 0, 0},
        {"kinematic into dynamic", Kind::Kinematic, Kind::Dynamic, 0, 1},
        {"dynamic into static", Kind::Dynamic, Kind::Static, 0, 1},
        {"kinematic trigger into static", Kind::KinematicTrigger, Kind::Static, 1, 0},
        {"moved static trigger onto dynamic", Kind::StaticTrigger, Kind::Dynamic, 1, 0},
        {"moved static onto dynamic", Kind::Static, Kind::Dynamic, 0, 1},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        auto make = [&](const char* name, Kind k) -> GameObject& {
            GameObject& o = e.CreateObject(name);
            o.Tag(std::string("tag-") + name);
            auto* box = o.AddComponent<BoxCollider>();
            box->IsTrigger(k == Kind::StaticTrigger || k == Kind::KinematicTrigger);
            if (k == Kind::Kinematic || k == Kind::KinematicTrigger) o.AddComponent<Rigidbody>()->IsKinematic(true);
            if (k == Kind::Dynamic) {
                auto* rb = o.AddComponent<Rigidbody>();
                rb->UseGravity(false);
                rb->FreezePosition({true, true, true});  // pushed or not, it stays in place
                rb->FreezeRotation({true, true, true});
            }
            o.AddComponent<Hits>();
            return o;
        };
        GameObject& a = make("A", c.mover);
        GameObject& b = make("B", c.still);
        auto* m = a.AddComponent<Mover>();
        m->from = {-3, 0, 0};
        m->to = {-0.9f, 0, 0};  // ends overlapping by 0.1
        m->duration = 0.5f;
        a.transform().Position(m->from);
        for (int i = 0; i < 90; ++i) e.Frame(1.0 / 60.0);
        const Hits& ha = *a.GetComponent<Hits>();
        const Hits& hb = *b.GetComponent<Hits>();
        EXPECT_EQ(static_cast<int>(ha.triggers.size()), c.triggers);
        EXPECT_EQ(static_cast<int>(hb.triggers.size()), c.triggers);
        EXPECT_EQ(static_cast<int>(ha.contacts.size()), c.contacts);
        EXPECT_EQ(static_cast<int>(hb.contacts.size()), c.contacts);
        if (c.triggers) {
            EXPECT_EQ(ha.triggers[0], "B/tag-B");
            EXPECT_EQ(hb.triggers[0], "A/tag-A");
        }
    }
}

TEST_F(PhysicsTest, KinematicRunnerEntersTriggerOnceAndAgainAfterLeaving) {
    GameObject& runner = Box("Runner", {0, 0, -4}, {1, 2, 1});
    runner.Tag("Player");
    Body(runner, true);
    auto* runnerHits = runner.AddComponent<Hits>();
    GameObject& finish = Box("Finish", {0, 0, 0}, {6, 2, 1});
    finish.Tag("LevelEnd");
    finish.GetComponent<BoxCollider>()->IsTrigger(true);
    auto* finishHits = finish.AddComponent<Hits>();

    // Moved by transform, a little each frame, into the trigger and standing in it.
    for (int i = 0; i < 120; ++i) {
        runner.transform().Position({0, 0, std::min(0.f, -4.f + i * 0.05f)});
        engine.Frame(1.0 / 60.0);
    }
    EXPECT_EQ(runnerHits->triggers, (std::vector<std::string>{"Finish/LevelEnd"}));
    EXPECT_EQ(finishHits->triggers, (std::vector<std::string>{"Runner/Player"}));
    EXPECT_TRUE(runnerHits->contacts.empty());

    runner.transform().Position({0, 0, 5});
    Frames(5);
    runner.transform().Position({0, 0, 0});
    Frames(5);
    EXPECT_EQ(runnerHits->triggers.size(), 2u);
}

// ---- contacts: who hears them, with what ----------------------------------------------------------

TEST_F(PhysicsTest, TweenedKinematicBulletGivesOneContactToEachSideOnTheBodiesObjects) {
    // The runner's solid collider sits on a child of its dynamic body.
    GameObject& runner = engine.CreateObject("Runner");
    Rigidbody& runnerBody = Body(runner, false, false);
    runnerBody.FreezePosition({true, true, true});
    runnerBody.FreezeRotation({true, true, true});
    auto* runnerHits = runner.AddComponent<Hits>();
    GameObject& torso = Box("Torso", {0, 1, 0}, {1, 1, 1}, &runner);
    auto* torsoHits = torso.AddComponent<Hits>();

    GameObject& bullet = engine.CreateObject("Bullet");
    bullet.Tag("bullet");
    bullet.AddComponent<SphereCollider>()->Radius(0.2f);
    Rigidbody& bulletBody = Body(bullet, true);
    auto* bulletHits = bullet.AddComponent<Hits>();
    Move(bullet, {0, 1, -6}, {0, 1, 0}, 0.5f);
    Frames(60);

    EXPECT_EQ(torso.GetComponent<BoxCollider>()->AttachedRigidbody(), &runnerBody);
    EXPECT_TRUE(torsoHits->contacts.empty());
    ASSERT_EQ(runnerHits->contacts.size(), 1u);
    const Collision& r = runnerHits->contacts[0];
    EXPECT_EQ(r.gameObject, &bullet);
    EXPECT_EQ(r.gameObject->Tag(), "bullet");
    EXPECT_EQ(r.rigidbody, &bulletBody);
    EXPECT_EQ(r.collider, bullet.GetComponent<SphereCollider>());
    EXPECT_EQ(r.thisCollider, torso.GetComponent<BoxCollider>());
    EXPECT_NEAR(r.point.z, -0.5f, 0.25f);
    EXPECT_GT(r.normal.z, 0.9f);  // pushes the runner away from the bullet
    EXPECT_GT(r.relativeVelocity.z, -25.f);
    EXPECT_LT(r.relativeVelocity.z, -5.f);  // the runner, seen from the bullet, comes toward it

    ASSERT_EQ(bulletHits->contacts.size(), 1u);
    const Collision& b = bulletHits->contacts[0];
    EXPECT_EQ(b.gameObject, &runner);  // the body's object, not the collider's child
    EXPECT_EQ(b.rigidbody, &runnerBody);
    EXPECT_EQ(b.collider, torso.GetComponent<BoxCollider>());
    EXPECT_LT(b.normal.z, -0.9f);
}

TEST_F(PhysicsTest, AnObjectAskedToBeDestroyedReportsNothingMoreThatFrame) {
    GameObject& zone = Box("Zone", {0, 0, 0}, {1, 1, 1});
    zone.GetComponent<BoxCollider>()->IsTrigger(true);
    GameObject& mover = Box("Mover", {0, 0, -3}, {1, 1, 1});
    Body(mover, true);
    auto* moverHits = mover.AddComponent<Hits>();
    Frames(2);
    engine.Destroy(&zone);
    mover.transform().Position({0, 0, 0});
    engine.Frame(0.1);  // five physics steps before the end of the frame frees the zone
    EXPECT_TRUE(moverHits->triggers.empty());
}

TEST_F(PhysicsTest, ObjectDestroyedDuringContactLeavesNothingBehind) {
    Ground();
    GameObject& runner = Box("Runner", {0, 0.5f, 0}, {1, 1, 1});
    Body(runner, false, false).FreezePosition({true, true, true});
    auto* hits = runner.AddComponent<Hits>();
    hits->onContact = [&](const Collision& c) {
        if (c.gameObject->CompareTag("bullet")) engine.Destroy(c.gameObject);
    };
    Frames(5);
    const int objectsBefore = World().CollisionObjectCount();
    const int pairsBefore = World().TouchingPairCount();
    const size_t contactsBefore = hits->contacts.size();  // the ground

    auto fire = [&] {
        GameObject& bullet = engine.CreateObject("Bullet");
        bullet.Tag("bullet");
        bullet.AddComponent<SphereCollider>()->Radius(0.2f);
        Body(bullet, true);
        Move(bullet, {0, 0.5f, -4}, {0, 0.5f, 0}, 0.3f);
        return ObjRef(bullet);
    };
    ObjRef first = fire();
    Frames(40);
    EXPECT_FALSE(first);
    EXPECT_EQ(hits->contacts.size(), contactsBefore + 1);
    EXPECT_EQ(World().CollisionObjectCount(), objectsBefore);
    EXPECT_EQ(World().TouchingPairCount(), pairsBefore);

    // A new bullet (which may reuse the freed slots) is a new beginning.
    ObjRef second = fire();
    Frames(40);
    EXPECT_FALSE(second);
    EXPECT_EQ(hits->contacts.size(), contactsBefore + 2);

    // The struck object destroying itself mid-delivery, jointed bodies and all.
    GameObject& limb = Box("Limb", {0, 1, 0}, {0.5f, 0.5f, 0.5f}, &runner);
    Body(limb, false, false);
    auto* joint = limb.AddComponent<CharacterJoint>();
    joint->connectedBody = runner.GetComponent<Rigidbody>();
    hits->onContact = [&](const Collision&) { engine.Destroy(&runner); };
    const ObjRef runnerRef(runner);
    Frames(2);
    ObjRef third = fire();
    Frames(40);
    EXPECT_FALSE(runnerRef);
    EXPECT_EQ(World().ConstraintCount(), 0);
    EXPECT_TRUE(third);
    EXPECT_EQ(World().CollisionObjectCount(), 2);  // the ground and the third bullet
}

// ---- leaving the world ----------------------------------------------------------------------------

TEST_F(PhysicsTest, DisabledOrInactiveColliderGetsNoEvents) {
    GameObject& trigger = Box("Trigger", {0, 0, 0}, {2, 2, 2});
    trigger.GetComponent<BoxCollider>()->IsTrigger(true);
    auto* triggerHits = trigger.AddComponent<Hits>();
    GameObject& runner = Box("Runner", {0, 0, 0}, {1, 1, 1});
    Body(runner, true);
    auto* box = runner.GetComponent<BoxCollider>();
    box->Enabled(false);
    const int objects = World().CollisionObjectCount();
    Frames(10);
    EXPECT_TRUE(triggerHits->triggers.empty());
    EXPECT_FALSE(box->InWorld());
    EXPECT_FALSE(runner.GetComponent<Rigidbody>()->InWorld());  // kinematic, no solid: costs nothing

    box->Enabled(true);
    Frames(10);
    EXPECT_EQ(triggerHits->triggers.size(), 1u);
    EXPECT_EQ(World().CollisionObjectCount(), objects + 1);
    runner.SetActive(false);
    EXPECT_EQ(World().CollisionObjectCount(), objects);
    runner.SetActive(true);
    Frames(3);
    EXPECT_EQ(triggerHits->triggers.size(), 2u);  // back in: a new beginning
}

TEST_F(PhysicsTest, ColliderDisabledByAnEarlierReactionGetsNoLaterEvent) {
    GameObject& runner = Box("Runner", {0, 0, -5}, {1, 1, 1});
    Body(runner, true);
    auto* runnerHits = runner.AddComponent<Hits>();
    auto* runnerBox = runner.GetComponent<BoxCollider>();
    // Two triggers entered in the same step; the first reaction switches the runner's collider off.
    GameObject& first = Box("First", {0, 0, 0}, {2, 2, 2});
    first.GetComponent<BoxCollider>()->IsTrigger(true);
    first.AddComponent<Hits>()->onTrigger = [&](Collider&) { runnerBox->Enabled(false); };
    GameObject& second = Box("Second", {0, 0, 0.5f}, {2, 2, 2});
    second.GetComponent<BoxCollider>()->IsTrigger(true);
    auto* secondHits = second.AddComponent<Hits>();
    Frames(2);
    runner.transform().Position({0, 0, 0});
    Frames(3);
    // The event in flight still reaches both sides; the pair with the second trigger never reports.
    EXPECT_EQ(runnerHits->triggers, (std::vector<std::string>{"First/Untagged"}));
    EXPECT_TRUE(secondHits->triggers.empty());
}

// ---- bodies ---------------------------------------------------------------------------------------

TEST_F(PhysicsTest, ImpulseChangesVelocityByImpulseOverMass) {
    for (float mass : {0.25f, 1.f, 8.f}) {
        SCOPED_TRACE(mass);
        Engine e;
        GameObject& o = e.CreateObject("Ball");
        o.AddComponent<SphereCollider>();
        Rigidbody& rb = *o.AddComponent<Rigidbody>();
        rb.UseGravity(false);
        rb.Mass(mass);
        rb.AddImpulse({2, 0, 0});
        EXPECT_NEAR(rb.Velocity().x, 2.f / mass, 1e-5f);
        rb.AddImpulse({0, 0, -1});
        for (int i = 0; i < 30; ++i) e.Frame(1.0 / 60.0);  // 0.5 s: 25 steps
        EXPECT_NEAR(o.transform().Position().x, 2.f / mass * 0.5f, 1e-3f);
        EXPECT_NEAR(o.transform().Position().z, -1.f / mass * 0.5f, 1e-3f);
        rb.IsKinematic(true);
        rb.AddImpulse({100, 0, 0});
        EXPECT_EQ(rb.Velocity(), Vec3(0.f));
    }
}

TEST_F(PhysicsTest, KinematicSwitchRemovesAndReaddsWithTheRightPairs) {
    Ground();
    GameObject& trigger = Box("Zone", {5, 3, 0}, {1, 1, 1});
    trigger.GetComponent<BoxCollider>()->IsTrigger(true);
    GameObject& crate = Box("Crate", {0, 2, 0}, {1, 1, 1});
    Rigidbody& rb = Body(crate, false);
    auto* hits = crate.AddComponent<Hits>();
    Frames(60);
    ASSERT_EQ(hits->contacts.size(), 1u);  // landed on the ground
    EXPECT_EQ(hits->contacts[0].gameObject->Name(), "Ground");
    EXPECT_NEAR(crate.transform().Position().y, 0.5f, 0.03f);

    // Kinematic on the ground: no contact with static colliders, but triggers still fire.
    rb.IsKinematic(true);
    crate.transform().Position({0, 0.45f, 0});
    Frames(10);
    EXPECT_EQ(hits->contacts.size(), 1u);
    crate.transform().Position({5, 3, 0});
    Frames(3);
    EXPECT_EQ(hits->triggers.size(), 1u);

    // Dynamic again: it falls and begins touching the ground anew.
    crate.transform().Position({0, 2, 0});
    rb.IsKinematic(false);
    Frames(60);
    EXPECT_EQ(hits->contacts.size(), 2u);
    EXPECT_NEAR(crate.transform().Position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, TransformWritesMoveDynamicBodiesAndKeepTheirVelocity) {
    GameObject& o = Box("Runner", {0, 0, 0}, {1, 1, 1});
    Rigidbody& rb = Body(o, false, false);
    rb.Velocity({1, 0, 0});
    Frames(6);  // 5 steps
    EXPECT_NEAR(o.transform().Position().x, 0.1f, 1e-4f);
    o.transform().Position(o.transform().Position() + Vec3(0, 0, 20));
    Frames(6);
    EXPECT_NEAR(o.transform().Position().z, 20.f, 1e-4f);
    EXPECT_NEAR(o.transform().Position().x, 0.2f, 1e-4f);
    EXPECT_NEAR(rb.Velocity().x, 1.f, 1e-5f);
}

TEST_F(PhysicsTest, DynamicPosesAreWrittenBackParentsBeforeChildren) {
    // A dynamic body under a dynamic body, both falling freely, against a lone body.
    GameObject& lone = Box("Lone", {5, 10, 0}, {1, 1, 1});
    Body(lone, false);
    GameObject& parent = Box("Parent", {0, 10, 0}, {1, 1, 1});
    GameObject& child = Box("Child", {2, 0, 0}, {1, 1, 1}, &parent);
    // Children first in creation, so that only the write-back order can get this right.
    Body(child, false);
    Body(parent, false);
    Frames(60);
    const float y = lone.transform().Position().y;
    EXPECT_LT(y, 6.f);
    EXPECT_NEAR(parent.transform().Position().y, y, 1e-4f);
    EXPECT_NEAR(child.transform().Position().y, y, 1e-4f);
    EXPECT_NEAR(child.transform().Position().x, 2.f, 1e-4f);
}

TEST_F(PhysicsTest, StaticColliderFollowsItsObject) {
    GameObject& shelf = Box("Shelf", {0, 2, 0}, {2, 0.2f, 2});
    GameObject& crate = Box("Crate", {0, 2.6f, 0}, {1, 1, 1});
    Rigidbody& rb = Body(crate, false);
    Frames(240);
    EXPECT_NEAR(crate.transform().Position().y, 2.6f, 0.03f);
    EXPECT_TRUE(rb.IsSleeping());  // and stays so only while its support stays
    shelf.transform().Position({10, 2, 0});
    Frames(30);
    EXPECT_LT(crate.transform().Position().y, 1.5f);
}

TEST_F(PhysicsTest, ShapesRestAtTheirScaledSizes) {
    struct Case {
        const char* name;
        std::function<void(GameObject&)> add;
        Vec3 scale;
        float restY;
    };
    const Case cases[] = {
        {"box scaled 2", [](GameObject& o) { o.AddComponent<BoxCollider>(); }, {2, 2, 2}, 1.f},
        {"box with centre", [](GameObject& o) { o.AddComponent<BoxCollider>()->Center({0, 0.5f, 0}); }, {1, 1, 1}, 0.f},
        {"sphere scaled 3", [](GameObject& o) { o.AddComponent<SphereCollider>(); }, {3, 1, 1}, 1.5f},
        {"capsule lying along x",
         [](GameObject& o) {
             auto* c = o.AddComponent<CapsuleCollider>();
             c->Radius(0.25f);
             c->Direction(0);
         },
         {1, 1, 1}, 0.25f},
        {"capsule standing, scaled", [](GameObject& o) { o.AddComponent<CapsuleCollider>(); }, {1, 2, 1}, 2.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        GameObject& ground = e.CreateObject("Ground");
        ground.transform().Position({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>()->Size({20, 1, 20});
        GameObject& o = e.CreateObject("Thing");
        o.transform().Position({0, 4, 0});
        o.transform().LocalScale(c.scale);
        c.add(o);
        Rigidbody* rb = o.AddComponent<Rigidbody>();
        rb->FreezeRotation({true, true, true});
        for (int i = 0; i < 150; ++i) e.Frame(1.0 / 60.0);
        EXPECT_NEAR(o.transform().Position().y, c.restY, 0.04f);
    }
}

// A body whose colliders come and go, or whose kind changes, is built anew once, when the world
// next needs it: the next step, or a read or push of its state in between.
TEST_F(PhysicsTest, ABodyChangedManyTimesIsBuiltOnceWhenNextNeeded) {
    Ground();
    GameObject& root = engine.CreateObject("Cart");
    root.transform().Position({0, 5, 0});
    Rigidbody& rb = Body(root, false);
    const long built = World().BodiesBuilt();
    for (int i = 0; i < 4; ++i) Box("Part" + std::to_string(i), {0, -1.f * static_cast<float>(i), 0}, {1, 1, 1}, &root);
    rb.IsKinematic(true);
    rb.IsKinematic(false);
    EXPECT_EQ(World().BodiesBuilt(), built) << "nothing built yet";
    EXPECT_TRUE(rb.InWorld());  // asking settles it
    EXPECT_EQ(World().BodiesBuilt(), built + 1);
    rb.Velocity({1, 0, 0});  // a push right after a change lands on the new body
    root.transform().GetChild(3)->gameObject().GetComponent<BoxCollider>()->Enabled(false);
    EXPECT_EQ(rb.Velocity().x, 1.f);
    Frames(1);
    EXPECT_EQ(World().BodiesBuilt(), built + 2);
    EXPECT_EQ(World().CollisionObjectCount(), 2);  // the ground and the cart
}

TEST_F(PhysicsTest, CollidersOnChildrenMakeOneCompoundBody) {
    Ground();
    GameObject& root = engine.CreateObject("Cart");
    root.transform().Position({0, 5, 0});
    auto* hits = root.AddComponent<Hits>();
    Box("Top", {0, 0, 0}, {1, 1, 1}, &root);
    GameObject& bottom = Box("Bottom", {0, -1, 0}, {1, 1, 1}, &root);
    Rigidbody& rb = Body(root, false);
    rb.FreezeRotation({true, true, true});
    EXPECT_EQ(World().CollisionObjectCount(), 2);  // the ground and one body
    Frames(150);
    EXPECT_NEAR(root.transform().Position().y, 1.5f, 0.04f);
    ASSERT_EQ(hits->contacts.size(), 1u);
    EXPECT_EQ(hits->contacts[0].thisCollider, bottom.GetComponent<BoxCollider>());

    // Without the body the children are static colliders of their own, where they stand.
    rb.Enabled(false);
    EXPECT_EQ(World().CollisionObjectCount(), 3);
    EXPECT_EQ(bottom.GetComponent<BoxCollider>()->AttachedRigidbody(), nullptr);
}

// ---- ragdolls -----------------------------------------------------------------------------------

// A box figure: hips with a spine, head and arms above and two-part legs below; each bone a box with
// a body, each bone but the hips jointed to its parent bone. Starts animated: bones kinematic,
// colliders off.
struct Figure {
    GameObject* root = nullptr;
    std::vector<GameObject*> bones;
    std::vector<Vec3> parentAnchors;  // each joint's anchor in its parent bone's frame
};

Figure MakeFigure(Engine& e, const Vec3& at) {
    Figure f;
    f.root = &e.CreateObject("Figure");
    f.root->transform().Position(at);
    struct Bone {
        const char* name;
        int parent;  // index into bones, -1 for the root
        Vec3 local, size, anchor;
    };
    const Bone bones[] = {
        {"Hips", -1, {0, 1.0f, 0}, {0.4f, 0.25f, 0.25f}, {0, 0, 0}},
        {"Spine", 0, {0, 0.35f, 0}, {0.4f, 0.4f, 0.25f}, {0, -0.2f, 0}},
        {"Head", 1, {0, 0.4f, 0}, {0.25f, 0.25f, 0.25f}, {0, -0.15f, 0}},
        {"ArmL", 1, {-0.35f, 0.1f, 0}, {0.3f, 0.12f, 0.12f}, {0.15f, 0, 0}},
        {"ArmR", 1, {0.35f, 0.1f, 0}, {0.3f, 0.12f, 0.12f}, {-0.15f, 0, 0}},
        {"ThighL", 0, {-0.12f, -0.35f, 0}, {0.14f, 0.4f, 0.14f}, {0, 0.2f, 0}},
        {"ShinL", 5, {0, -0.42f, 0}, {0.12f, 0.4f, 0.12f}, {0, 0.2f, 0}},
        {"ThighR", 0, {0.12f, -0.35f, 0}, {0.14f, 0.4f, 0.14f}, {0, 0.2f, 0}},
        {"ShinR", 7, {0, -0.42f, 0}, {0.12f, 0.4f, 0.12f}, {0, 0.2f, 0}},
    };
    for (const Bone& b : bones) {
        GameObject* parent = b.parent < 0 ? f.root : f.bones[b.parent];
        GameObject& o = e.CreateObject(b.name, parent);
        o.transform().LocalPosition(b.local);
        auto* box = o.AddComponent<BoxCollider>();
        box->Size(b.size);
        box->Enabled(false);
        o.AddComponent<Rigidbody>()->IsKinematic(true);
        if (b.parent >= 0) {
            auto* j = o.AddComponent<CharacterJoint>();
            j->connectedBody = parent->GetComponent<Rigidbody>();
            j->anchor = b.anchor;
            f.parentAnchors.push_back(parent->transform().InverseTransformPoint(o.transform().TransformPoint(b.anchor)));
        }
        f.bones.push_back(&o);
    }
    return f;
}

void Limp(Figure& f, bool limp) {
    PhysicsParts parts = CollectPhysicsParts(*f.root);
    for (Collider* c : parts.colliders) c->Enabled(limp);
    for (Rigidbody* b : parts.bodies) b->IsKinematic(!limp);
}

TEST_F(PhysicsTest, LimpFigureFallsUnderGravityInOnePiece) {
    Ground();
    Figure f = MakeFigure(engine, {0, 2, 0});
    Frames(5);
    EXPECT_EQ(World().CollisionObjectCount(), 1);  // animated bones are out of the world
    EXPECT_EQ(World().ConstraintCount(), 0);

    Limp(f, true);
    f.bones[1]->GetComponent<Rigidbody>()->AddImpulse({0, 0, 1.5f});  // tip it over
    Frames(240);
    EXPECT_EQ(World().ConstraintCount(), 8);
    EXPECT_LT(f.bones[0]->transform().Position().y, 1.f);  // the hips came down
    for (size_t i = 0; i < f.bones.size(); ++i) {
        SCOPED_TRACE(f.bones[i]->Name());
        EXPECT_GT(f.bones[i]->transform().Position().y, 0.f);  // nothing sank through the ground
        EXPECT_LT(glm::length(f.bones[i]->GetComponent<Rigidbody>()->Velocity()), 0.5f);
        if (i == 0) continue;
        const auto* j = f.bones[i]->GetComponent<CharacterJoint>();
        EXPECT_TRUE(j->IsActive());
        const Vec3 own = f.bones[i]->transform().TransformPoint(j->anchor);
        const Vec3 parents = f.bones[i]->transform().Parent()->TransformPoint(f.parentAnchors[i - 1]);
        EXPECT_LT(glm::length(own - parents), 0.05f);  // still jointed where it was
    }

    Limp(f, false);
    EXPECT_EQ(World().CollisionObjectCount(), 1);
    EXPECT_EQ(World().ConstraintCount(), 0);
}

TEST_F(PhysicsTest, PartsAreCollectedInHierarchyOrderActiveOnly) {
    Figure f = MakeFigure(engine, {0, 0, 0});
    f.bones[3]->SetActive(false);  // ArmL
    PhysicsParts parts = CollectPhysicsParts(*f.root);
    std::vector<std::string> names;
    for (Rigidbody* b : parts.bodies) names.push_back(b->gameObject().Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Hips", "Spine", "Head", "ArmR", "ThighL", "ShinL", "ThighR", "ShinR"}));
    ASSERT_EQ(parts.colliders.size(), 8u);
    EXPECT_EQ(&parts.colliders[1]->gameObject(), f.bones[1]);
}

// ---- scene data ---------------------------------------------------------------------------------

TEST_F(PhysicsTest, SceneDataAuthorsEveryPhysicsComponent) {
    auto lib = SceneLibrary::FromFiles({
        {"scenes/build.json", R"({"scenes":["Test"]})"},
        {"scenes/Test.json", R"({"objects":[
            {"name":"Finish","tag":"LevelEnd","components":[
                {"type":"BoxCollider","fields":{"isTrigger":true,"center":[0,1,0],"size":[8,2,1]}}]},
            {"name":"Ball","position":[0,5,0],"components":[
                {"type":"SphereCollider","fields":{"radius":0.3}},
                {"type":"Rigidbody","fields":{"mass":2.5,"useGravity":false,"drag":0.5,"angularDrag":0.1,
                  "freezeRotationX":true,"freezePositionZ":true}}]},
            {"name":"Hips","position":[3,1,0],"components":[
                {"type":"CapsuleCollider","fields":{"radius":0.2,"height":0.8,"direction":2}},
                {"type":"Rigidbody","fields":{"isKinematic":true}}],
             "children":[{"name":"Leg","position":[0,-0.5,0],"components":[
                {"type":"BoxCollider","fields":{"size":[0.2,0.5,0.2]}},
                {"type":"Rigidbody"},
                {"type":"CharacterJoint","fields":{"connectedBody":"Hips","anchor":[0,0.25,0],"axis":[0,0,1],
                  "swingAxis":[1,0,0],"lowTwistLimit":-10,"highTwistLimit":30,"swing1Limit":20,"swing2Limit":25,
                  "enableCollision":true}}]}]}]})"},
    });
    engine.SetSceneLibrary(lib);
    engine.LoadSceneNow(0);
    auto* finish = engine.Find("Finish")->GetComponent<BoxCollider>();
    EXPECT_TRUE(finish->IsTrigger());
    EXPECT_EQ(finish->Center(), Vec3(0, 1, 0));
    EXPECT_EQ(finish->Size(), Vec3(8, 2, 1));
    auto* ball = engine.Find("Ball")->GetComponent<Rigidbody>();
    EXPECT_EQ(engine.Find("Ball")->GetComponent<SphereCollider>()->Radius(), 0.3f);
    EXPECT_EQ(ball->Mass(), 2.5f);
    EXPECT_FALSE(ball->UseGravity());
    EXPECT_EQ(ball->Drag(), 0.5f);
    EXPECT_EQ(ball->AngularDrag(), 0.1f);
    EXPECT_EQ(ball->FreezeRotation(), glm::bvec3(true, false, false));
    EXPECT_EQ(ball->FreezePosition(), glm::bvec3(false, false, true));
    GameObject* hips = engine.Find("Hips");
    auto* capsule = hips->GetComponent<CapsuleCollider>();
    EXPECT_EQ(capsule->Direction(), 2);
    EXPECT_EQ(capsule->Height(), 0.8f);
    EXPECT_TRUE(hips->GetComponent<Rigidbody>()->IsKinematic());
    auto* joint = engine.Find("Leg")->GetComponent<CharacterJoint>();
    EXPECT_EQ(joint->connectedBody.Get(), hips->GetComponent<Rigidbody>());
    EXPECT_EQ(joint->axis, Vec3(0, 0, 1));
    EXPECT_EQ(joint->highTwistLimit, 30.f);
    EXPECT_EQ(joint->swing2Limit, 25.f);
    EXPECT_TRUE(joint->enableCollision);

    // Authored values act: the ball floats, the kinematic hips hold the leg up by its joint.
    Frames(30);
    EXPECT_NEAR(engine.Find("Ball")->transform().Position().y, 5.f, 1e-4f);
    EXPECT_TRUE(joint->IsActive());
    EXPECT_NEAR(engine.Find("Leg")->transform().Position().y, 0.5f, 0.05f);

    // Copies carry the authored values into a working body.
    GameObject* copy = engine.Instantiate(*engine.Find("Ball"), {10, 5, 0}, Quat(1, 0, 0, 0));
    EXPECT_EQ(copy->GetComponent<Rigidbody>()->Mass(), 2.5f);
    copy->GetComponent<Rigidbody>()->AddImpulse({2.5f, 0, 0});
    EXPECT_NEAR(copy->GetComponent<Rigidbody>()->Velocity().x, 1.f, 1e-5f);
}

// ---- determinism ----------------------------------------------------------------------------------

// An object's world position and rotation, bit for bit.
std::array<uint32_t, 7> PoseBits(const GameObject& o) {
    const Vec3 p = o.transform().Position();
    const Quat q = o.transform().Rotation();
    const float v[7] = {p.x, p.y, p.z, q.w, q.x, q.y, q.z};
    std::array<uint32_t, 7> bits;
    std::memcpy(bits.data(), v, sizeof v);
    return bits;
}

uint64_t RunAndHash(uint64_t seed) {
    Engine e;
    Random::Seed(seed);
    GameObject& ground = e.CreateObject("Ground");
    ground.transform().Position({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>()->Size({40, 1, 40});
    std::vector<GameObject*> all;
    for (int i = 0; i < 30; ++i) {
        GameObject& o = e.CreateObject("Crate");
        o.transform().Position({Random::Range(-3.f, 3.f), Random::Range(1.f, 8.f), Random::Range(-3.f, 3.f)});
        o.transform().EulerAngles({Random::Range(0.f, 90.f), Random::Range(0.f, 90.f), 0});
        if (i % 3 == 0)
            o.AddComponent<SphereCollider>()->Radius(0.4f);
        else
            o.AddComponent<BoxCollider>()->Size({0.8f, 0.5f, 0.6f});
        o.AddComponent<Rigidbody>()->Mass(Random::Range(0.5f, 3.f));
        all.push_back(&o);
    }
    Figure f = MakeFigure(e, {0, 4, 6});
    Limp(f, true);
    for (int frame = 0; frame < 150; ++frame) {
        if (frame % 20 == 0)
            all[Random::Range(0, 30)]->GetComponent<Rigidbody>()->AddImpulse(
                {Random::Range(-3.f, 3.f), Random::Range(0.f, 4.f), Random::Range(-3.f, 3.f)});
        e.Frame(1.0 / 60.0);
    }
    all.insert(all.end(), f.bones.begin(), f.bones.end());
    uint64_t h = 1469598103934665603ull;
    for (GameObject* o : all)
        for (uint32_t b : PoseBits(*o)) h = (h ^ b) * 1099511628211ull;
    return h;
}

TEST(PhysicsDeterminism, SameSeedAndInputsGiveTheSameWorldState) {
    Log::Console(false);
    const uint64_t a = RunAndHash(7);
    EXPECT_EQ(a, RunAndHash(7));
    EXPECT_NE(a, RunAndHash(8));
}

// The narrowphase leaves out pairs whose outcome it knows (a sleeping body against a static
// collider that stayed put; a box and a capsule too far apart to touch) and the world comes out
// the same to the bit as with every pair run: figures of boxes and capsules thrown onto the
// ground and left to fall asleep; a trigger held just above a sleeper, then lowered onto it; a
// ball rolled into another.
struct KnownPairsRun {
    std::vector<uint32_t> poses;  // every body's position and rotation bits, every 10 frames
    int contacts = 0, triggers = 0;
    long settled = 0, apart = 0;
};

KnownPairsRun RunFigures(bool skip) {
    Engine e;
    BulletWorld::Current()->SkipKnownPairs(skip);
    GameObject& ground = e.CreateObject("Ground");
    ground.transform().Position({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>()->Size({40, 1, 40});
    KnownPairsRun run;
    struct Count : Component {
        KnownPairsRun* run = nullptr;
        void OnCollisionEnter(const Collision&) override { ++run->contacts; }
        void OnTriggerEnter(Collider&) override { ++run->triggers; }
    };
    std::vector<Rigidbody*> bodies;
    for (int k = 0; k < 4; ++k) {
        Figure f = MakeFigure(e, {2.f * static_cast<float>(k), 1.f + 0.5f * static_cast<float>(k), 0});
        // Limbs as capsules along their length, the trunk and head as boxes, as the game's figures.
        for (size_t i = 3; i < f.bones.size(); ++i) {
            GameObject& bone = *f.bones[i];
            const Vec3 size = bone.GetComponent<BoxCollider>()->Size();
            e.Destroy(bone.GetComponent<BoxCollider>());
            auto* capsule = bone.AddComponent<CapsuleCollider>();
            capsule->Direction(size.x > size.y ? 0 : 1);
            capsule->Radius(0.5f * std::min(size.y, size.z));
            capsule->Height(std::max(size.x, size.y));
            capsule->Enabled(false);
        }
        e.Frame(1.0 / 60.0);  // the boxes replaced are gone
        Limp(f, true);
        f.bones[0]->GetComponent<Rigidbody>()->AddImpulse({0.5f * static_cast<float>(k) - 1.f, 1.f, 0.8f});
        for (GameObject* bone : f.bones) {
            bodies.push_back(bone->GetComponent<Rigidbody>());
            bone->AddComponent<Count>()->run = &run;
        }
    }
    GameObject& ball = e.CreateObject("Ball");
    ball.transform().Position({-6, 0.3f, 0});
    ball.AddComponent<SphereCollider>()->Radius(0.3f);
    auto* ballBody = ball.AddComponent<Rigidbody>();
    bodies.push_back(ballBody);
    GameObject& gate = e.CreateObject("Gate");
    gate.transform().Position({0, 0.5f, 8});
    auto* gateBox = gate.AddComponent<BoxCollider>();
    gateBox->Size({3, 1, 3});
    gateBox->IsTrigger(true);

    Vec3 gateAt(-1e9f);
    for (int frame = 0; frame < 900; ++frame) {
        // Clear above the highest bone of the first figure, then lowered onto it a little a frame.
        if (frame == 380)
            for (int i = 0; i < 9; ++i) gateAt = glm::max(gateAt, bodies[i]->transform().Position() + Vec3(0, 1, 0));
        if (frame >= 380 && frame < 440) gate.transform().Position(gateAt - Vec3(0, 0.01f * (frame - 380), 0));
        if (frame == 600) ballBody->Velocity({6, 0, 0});
        e.Frame(1.0 / 60.0);
        if (frame % 10) continue;
        for (Rigidbody* b : bodies) {
            const auto bits = PoseBits(b->gameObject());
            run.poses.insert(run.poses.end(), bits.begin(), bits.end());
        }
    }
    run.settled = BulletWorld::Current()->PairsSkippedSettled();
    run.apart = BulletWorld::Current()->PairsSkippedApart();
    return run;
}

TEST(PhysicsKnownPairs, LeavingThemOutChangesNothing) {
    Log::Console(false);
    const KnownPairsRun all = RunFigures(false);
    const KnownPairsRun skipped = RunFigures(true);
    EXPECT_EQ(all.settled + all.apart, 0);
    EXPECT_GT(skipped.settled, 0);
    EXPECT_GT(skipped.apart, 0);
    EXPECT_GT(all.contacts, 0);
    EXPECT_GT(all.triggers, 0);
    EXPECT_EQ(skipped.contacts, all.contacts);
    EXPECT_EQ(skipped.triggers, all.triggers);
    ASSERT_EQ(skipped.poses.size(), all.poses.size());
    size_t first = 0;
    while (first < all.poses.size() && all.poses[first] == skipped.poses[first]) ++first;
    EXPECT_EQ(first, all.poses.size()) << "the first value apart is of frame " << first / (7 * 37) * 10;
}

// ---- moves longer than the mover between two steps ------------------------------------------------

// What code moves far between two physics steps meets whatever its way crosses, once: a small
// kinematic ball at 48 units a second (0.8 a frame, about 1 between steps) past a capsule, and a
// body carried across a thin trigger in one long frame; two thin triggers 0.3 apart, both crossed
// within one step, are both met, not only the nearer.
TEST_F(PhysicsTest, AFastMoverMeetsWhatItsWayCrossesOnce) {
    struct Case {
        const char* name;
        bool moverDynamic;  // a dynamic body written by code, else a kinematic ball
        bool trigger;       // the still one is a thin static trigger, else a dynamic capsule
        float offset;       // of the still one's axis from the mover's line
        double frame;
        int triggers, contacts;
        int stills = 1;     // still ones, 0.3 apart along the way
    };
    const Case cases[] = {
        {"ball passing 0.23 from a 0.3 capsule", false, false, 0.23f, 1.0 / 60, 0, 1},
        {"ball passing clear of the capsule", false, false, 0.4f, 1.0 / 60, 0, 0},
        {"ball through a thin trigger", false, true, 0.f, 1.0 / 60, 1, 0},
        {"body through a thin trigger in frames of 0.1 s", true, true, 0.f, 0.1, 1, 0},
        {"body past a capsule in frames of 0.1 s", true, false, 0.23f, 0.1, 0, 1},
        {"ball through two thin triggers in one step", false, true, 0.f, 1.0 / 60, 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        GameObject& mover = e.CreateObject("Mover");
        mover.Tag("mover");
        if (c.moverDynamic) {
            mover.AddComponent<SphereCollider>()->Radius(0.075f);
            auto* rb = mover.AddComponent<Rigidbody>();
            rb->UseGravity(false);
        } else {
            mover.AddComponent<SphereCollider>()->Radius(0.075f);
            mover.AddComponent<Rigidbody>()->IsKinematic(true);
        }
        auto& moverHits = *mover.AddComponent<Hits>();
        auto* m = mover.AddComponent<Mover>();
        // Sampled at steps, the ball stands 0.4 or more from the still one's axis along its way.
        m->from = {-12.4f, 1, 0};
        m->to = {11.6f, 1, 0};
        m->duration = 0.5f;
        mover.transform().Position(m->from);

        std::vector<Hits*> stillsHit;
        for (int k = 0; k < c.stills; ++k) {
            GameObject& still = e.CreateObject("Still");
            still.Tag("still");
            still.transform().Position({0.3f * static_cast<float>(k), 0, c.offset});
            if (c.trigger) {
                auto* box = still.AddComponent<BoxCollider>();
                box->Size({0.05f, 3, 3});
                box->IsTrigger(true);
            } else {
                auto* capsule = still.AddComponent<CapsuleCollider>();
                capsule->Radius(0.3f);
                capsule->Height(1.8f);
                capsule->Center({0, 0.9f, 0});
                auto* rb = still.AddComponent<Rigidbody>();
                rb->UseGravity(false);
                rb->FreezePosition({true, true, true});
                rb->FreezeRotation({true, true, true});
            }
            stillsHit.push_back(still.AddComponent<Hits>());
        }
        Hits& stillHits = *stillsHit[0];
        while (e.Time().time < 0.8) e.Frame(c.frame);

        EXPECT_EQ(static_cast<int>(moverHits.triggers.size()), c.triggers);
        for (Hits* h : stillsHit) EXPECT_EQ(static_cast<int>(h->triggers.size()), c.triggers / c.stills);
        ASSERT_EQ(static_cast<int>(moverHits.contacts.size()), c.contacts);
        ASSERT_EQ(static_cast<int>(stillHits.contacts.size()), c.contacts);
        if (c.contacts) {
            const Collision& hit = stillHits.contacts[0];
            EXPECT_EQ(hit.gameObject, &mover);
            EXPECT_NEAR(hit.point.x, 0.f, 0.4f) << "met where the ways cross";
            EXPECT_GT(hit.normal.z, 0.f) << "the normal points from the mover toward the capsule";
        }
    }
}

}  // namespace
