// The ragdoll switch: bone lists, the two states (with and without an own body, and with the bone
// root on the character's own object), limp bones falling under physics, and the pushes.
#include "tests/game/player/RunnerScene.h"

#include "engine/physics/PhysicsWorld.h"  // complete Bullet types, for adding colliders and bodies in code

using namespace Platform;
using runner_test::RunnerScene;

namespace {

class RegdolleTest : public RunnerScene {
protected:
    // A two-bone character built in code: own box collider, optional own body, bones under
    // `Bones` (or directly under the character when `bonesOnOwnObject`).
    Regdolle& Small(bool ownBody, bool bonesOnOwnObject, bool activeOnStart = false) {
        GameObject& ground = engine.CreateObject("Ground");
        ground.transform().Position({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>()->Size({20, 1, 20});

        GameObject& c = engine.CreateObject("Small");
        c.transform().Position({5, 0, 0});
        c.AddComponent<BoxCollider>()->Center({0, 1, 0});
        if (ownBody) {
            auto* rb = c.AddComponent<Rigidbody>();
            rb->UseGravity(false);  // authored off: the animated state turns it on
            rb->IsKinematic(true);
        }
        c.AddComponent<Animator>();
        GameObject* root = &c;
        if (!bonesOnOwnObject) root = &engine.CreateObject("Bones", &c);
        GameObject& a = engine.CreateObject("Chest", root);
        a.transform().LocalPosition({0, 1.4f, 0});
        GameObject& b = engine.CreateObject("Hips", &a);
        b.transform().LocalPosition({0, -0.6f, 0});
        for (GameObject* bone : {&a, &b}) {
            bone->AddComponent<BoxCollider>()->Size({0.4f, 0.4f, 0.3f});
            bone->AddComponent<Rigidbody>();
        }
        auto* r = c.AddComponent<Regdolle>();
        r->collidersParent = ObjRef(root);
        r->animator = c.GetComponent<Animator>();
        r->throwForce = 2.f;
        r->activeOnStart = activeOnStart;
        ragdoll = r;
        animator = c.GetComponent<Animator>();
        Frame();
        return *r;
    }

    // Checks every switch the ragdoll drives against the state it should be in.
    // The own body's gravity is set by the switch only, never by the collection (`gravitySet`).
    void ExpectState(const Regdolle& r, bool limp, bool gravitySet = true) {
        const size_t own = r.collidersParent.Get() == &r.gameObject() ? 1 : 0;
        for (size_t i = own; i < r.allColliders.size(); ++i) EXPECT_EQ(r.allColliders[i]->Enabled(), limp) << i;
        for (size_t i = own; i < r.allBodies.size(); ++i) EXPECT_EQ(r.allBodies[i]->IsKinematic(), !limp) << i;
        EXPECT_EQ(r.animator->Enabled(), !limp);
        EXPECT_EQ(r.mainCollider->Enabled(), !limp);
        if (Rigidbody* b = r.mainBody.Get()) {
            EXPECT_EQ(b->IsKinematic(), limp);
            if (gravitySet) {
                EXPECT_EQ(b->UseGravity(), !limp);
            }
        }
    }
};

TEST_F(RegdolleTest, SwitchesEveryPartWithOrWithoutAnOwnBodyAndWithBonesOnTheOwnObject) {
    struct Case {
        const char* name;
        bool ownBody, bonesOnOwnObject;
        size_t colliders, bodies;
    };
    for (const Case c : {Case{"own body", true, false, 2, 2}, Case{"no own body", false, false, 2, 2},
                         Case{"bone root is the own object", true, true, 3, 3}}) {
        SCOPED_TRACE(c.name);
        engine.SetSceneLibrary(SceneLibrary::FromFiles({{"scenes/build.json", R"({"scenes":["Empty"]})"},
                                                        {"scenes/Empty.json", R"({"objects":[]})"}}));
        engine.LoadSceneNow(0);
        Regdolle& r = Small(c.ownBody, c.bonesOnOwnObject);
        ASSERT_EQ(r.allColliders.size(), c.colliders);
        ASSERT_EQ(r.allBodies.size(), c.bodies);
        EXPECT_EQ(r.mainBody.Get() != nullptr, c.ownBody);
        ExpectState(r, false, false);
        if (r.mainBody) {
            EXPECT_FALSE(r.mainBody->UseGravity()) << "as authored until the first switch";
        }
        if (c.bonesOnOwnObject) {
            EXPECT_EQ(r.allColliders[0].Get(), r.mainCollider.Get());
            EXPECT_EQ(r.allBodies[0].Get(), r.mainBody.Get());
        }

        r.ActiveRegdolle(true);
        r.ActiveRegdolle(true);
        ExpectState(r, true);
        Frames(3);
        ExpectState(r, true);
        r.ActiveRegdolle(false);
        ExpectState(r, false);
        EXPECT_EQ(r.GetHips()->gameObject().Name(), c.bonesOnOwnObject ? "Chest" : "Hips");
    }
}

// Characters from scene data enter the physics world animated, each body built once: the bones,
// authored with their colliders on as in the shipped contestant, are off before the bodies are
// first built, and no collider's arrival or departure takes a body out and puts it back (each
// costs a scan of every touching pair, which made loading a crowd quadratic).
TEST_F(RegdolleTest, CharactersFromSceneDataBuildEachBodyOnce) {
    std::map<std::string, std::string> files;
    for (const char* dir : {"templates", "animation"})
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(SG_ASSETS) / dir)) {
            std::ifstream in(e.path());
            std::stringstream text;
            text << in.rdbuf();
            files[std::string(dir) + "/" + e.path().filename().string()] = text.str();
        }
    std::string crowd;
    for (int i = 0; i < 5; ++i)
        crowd += R"(,{"name":"C)" + std::to_string(i) + R"(","template":"templates/contestant.json","position":[)" +
                 std::to_string(2 * i - 4) + ",0,0]}";
    files["scenes/build.json"] = R"({"scenes":["Crowd"]})";
    files["scenes/Crowd.json"] = R"({"objects":[
        {"name":"Ground","position":[0,-0.5,0],"components":[{"type":"BoxCollider","fields":{"size":[40,1,40]}}]})" +
                                 crowd + "]}";
    engine.SetSceneLibrary(SceneLibrary::FromFiles(files));
    engine.LoadSceneNow(0);
    BulletWorld& world = *BulletWorld::Current();
    while (engine.Time().fixedStepCount < 2) Frame();

    EXPECT_EQ(world.BodiesTakenOut(), 0);
    // The ground is a static collider; every other object in the world is a contestant's own body.
    EXPECT_EQ(world.CollisionObjectCount(), 1 + 5);
    EXPECT_EQ(world.BodiesBuilt(), 5);
    for (int i = 0; i < 5; ++i) {
        const Regdolle* r = engine.Find("C" + std::to_string(i))->GetComponent<Regdolle>();
        ASSERT_EQ(r->allColliders.size(), 11u);  // every collider of the contestant but its own
        for (const auto& c : r->allColliders) EXPECT_FALSE(c->Enabled());
    }
}

TEST_F(RegdolleTest, ActiveOnStartIsLimpFromTheFirstFrame) {
    Regdolle& r = Small(true, false, true);
    ExpectState(r, true);
}

TEST_F(RegdolleTest, TemplateSkeletonHipsSecondBonesFallWhenLimp) {
    Load();
    ASSERT_EQ(ragdoll->allBodies.size(), 11u);
    ASSERT_EQ(ragdoll->allColliders.size(), 11u);
    EXPECT_EQ(ragdoll->GetHips()->gameObject().Name(), "Hips");
    ExpectState(*ragdoll, false);
    Frames(30);
    const Vec3 root = Pos();
    const float hipsY = ragdoll->GetHips()->Position().y;
    EXPECT_NEAR(hipsY, 0.9f, 0.05f);

    ragdoll->ActiveRegdolle(true);
    Seconds(2.0);
    const float fallen = ragdoll->GetHips()->Position().y;
    EXPECT_LT(fallen, 0.5f);
    EXPECT_GT(fallen, 0.f) << "the bones rest on the ground";
    EXPECT_NEAR(glm::length(Pos() - root), 0.f, 1e-4f) << "the switch never moves the character itself";

    // Back to animated: the animation puts the bones back in place.
    ragdoll->ActiveRegdolle(false);
    Frames(2);
    EXPECT_NEAR(ragdoll->GetHips()->Position().y, hipsY, 0.05f);
}

TEST_F(RegdolleTest, PushesFromTheHipsAlongAVectorAndSleep) {
    Load();
    ragdoll->ActiveRegdolle(true);
    const float force = ragdoll->throwForce;
    const Vec3 hips = ragdoll->GetHips()->Position();

    ragdoll->AddForce(hips + Vec3(3, 0, 4));  // direction (0.6, 0, 0.8)
    for (auto& b : ragdoll->allBodies) {
        const Vec3 v = b->Velocity();
        EXPECT_NEAR(v.x, force * 0.6f / b->Mass(), 1e-4f) << b->gameObject().Name();
        EXPECT_NEAR(v.y, 0.f, 1e-4f);
        EXPECT_NEAR(v.z, force * 0.8f / b->Mass(), 1e-4f);
    }
    ragdoll->Sleep();
    for (auto& b : ragdoll->allBodies) EXPECT_EQ(b->Velocity(), Vec3(0.f));

    ragdoll->AddForce(hips);  // no direction: no push
    for (auto& b : ragdoll->allBodies) EXPECT_EQ(b->Velocity(), Vec3(0.f));

    ragdoll->AddNormalForce(Vec3(0, 1, 0));
    for (auto& b : ragdoll->allBodies) EXPECT_NEAR(b->Velocity().y, force / b->Mass(), 1e-4f);
}

}  // namespace
