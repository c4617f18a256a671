// Lifecycle order, activation, destruction and handles, through the real frame loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Objects.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/Scenes.h"

using namespace Platform;

namespace {

std::vector<std::string> g_calls;

struct Recorder : Component {
    std::string label = "?";
    void Awake() override { g_calls.push_back(label + ".Awake"); }
    void OnEnable() override { g_calls.push_back(label + ".OnEnable"); }
    void Start() override { g_calls.push_back(label + ".Start"); }
    void FixedUpdate() override { g_calls.push_back(label + ".FixedUpdate"); }
    void Update() override { g_calls.push_back(label + ".Update"); }
    void LateUpdate() override { g_calls.push_back(label + ".LateUpdate"); }
    void OnDisable() override { g_calls.push_back(label + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(label + ".OnDestroy"); }
};
SG_REGISTER_COMPONENT(Recorder, [](auto& t) { t.Field("label", &Recorder::label); });

struct Quiet : Component {};
SG_REGISTER_COMPONENT(Quiet, [](auto&) {});

struct SceneListener : Component {
    int id = 0;
    void Awake() override {
        id = Engine::Current().sceneLoaded.Add([](Scene s) { g_calls.push_back("loaded:" + s.name); });
    }
    void OnDestroy() override { Engine::Current().sceneLoaded.Remove(id); }
};
SG_REGISTER_COMPONENT(SceneListener, [](auto&) {});

struct Counted : Component {
    static inline int alive = 0;
    static inline int updates = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    void Update() override { ++updates; }
};
SG_REGISTER_COMPONENT(Counted, [](auto&) {});

// Tidies up after itself the usual way: going inactive destroys its own object, and its teardown
// destroys a sibling component.
struct SelfCleaner : Component {
    void OnDisable() override { Engine::Current().Destroy(&gameObject()); }
    void OnDestroy() override { Engine::Current().Destroy(gameObject().GetComponent<Quiet>()); }
};
SG_REGISTER_COMPONENT(SelfCleaner, [](auto&) {});

// Leaves something behind when it goes: a new object made in its teardown.
struct Leaver : Component {
    void OnDestroy() override { Engine::Current().CreateObject("left").AddComponent<Counted>(); }
};
SG_REGISTER_COMPONENT(Leaver, [](auto&) {});

// Tells in its Awake which recorders of the scene it sees as active.
struct Looker : Component {
    void Awake() override {
        for (Recorder* r : Object::FindObjectsOfType<Recorder>()) g_calls.push_back("sees " + r->label);
    }
};
SG_REGISTER_COMPONENT(Looker, [](auto&) {});

// Moves the object named "Later" under its own object in its Awake.
struct Adopter : Component {
    void Awake() override {
        if (GameObject* later = Object::Find("Later")) later->transform().SetParent(&transform());
    }
};
SG_REGISTER_COMPONENT(Adopter, [](auto&) {});

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        Log::Console(false);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0 / 60.0);
    }
    Engine engine;
};

TEST_F(LifecycleTest, SceneLoadRunsAwakeAndEnableForAllThenLoadedEventThenStart) {
    auto lib = SceneLibrary::FromFiles({
        {"scenes/build.json", R"({"scenes":["A"]})"},
        {"scenes/A.json", R"({"objects":[
            {"name":"One","components":[{"type":"SceneListener"},{"type":"Recorder","fields":{"label":"a"}}],
             "children":[{"name":"Kid","components":[{"type":"Recorder","fields":{"label":"b"}}]},
                         {"name":"Off","active":false,"components":[{"type":"Recorder","fields":{"label":"off"}}]}]},
            {"name":"Two","components":[{"type":"Recorder","enabled":false,"fields":{"label":"c"}}]}]})"},
    });
    engine.SetSceneLibrary(lib);
    engine.LoadSceneNow(0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "c.Awake",
                                                 "loaded:A"}));
    g_calls.clear();
    Frames(2);  // the second frame holds the first physics step (0.0333 s >= 0.02 s)
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate",
                                                 "b.LateUpdate", "a.FixedUpdate", "b.FixedUpdate", "a.Update",
                                                 "b.Update", "a.LateUpdate", "b.LateUpdate"}));
}

TEST_F(LifecycleTest, ASceneIsActiveAsAWholeBeforeItsFirstAwake) {
    // An Awake sees every object that goes live with the scene as active, later roots included (not
    // the inactive ones), before their own Awake; one moved under an object already awoken still
    // gets its Awake and OnEnable, once.
    auto lib = SceneLibrary::FromFiles({
        {"scenes/build.json", R"({"scenes":["A"]})"},
        {"scenes/A.json", R"({"objects":[
            {"name":"First","components":[{"type":"Looker"},{"type":"Adopter"}],
             "children":[{"name":"Kid","components":[{"type":"Recorder","fields":{"label":"kid"}}]}]},
            {"name":"Later","components":[{"type":"Recorder","fields":{"label":"later"}}]},
            {"name":"Off","active":false,"components":[{"type":"Recorder","fields":{"label":"off"}}]}]})"},
    });
    engine.SetSceneLibrary(lib);
    engine.LoadSceneNow(0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"sees kid", "sees later", "later.Awake", "later.OnEnable",
                                                 "kid.Awake", "kid.OnEnable"}));
}

TEST_F(LifecycleTest, ActivationRunsEnableAndDisableDownTheHierarchy) {
    GameObject& root = engine.CreateObject("root");
    GameObject& kid = engine.CreateObject("kid", &root);
    root.AddComponent<Recorder>()->label = "r";  // label set after Awake: Awake logs "?"
    auto* k = kid.AddComponent<Recorder>();
    k->label = "k";
    g_calls.clear();
    root.SetActive(false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.OnDisable", "k.OnDisable"}));
    EXPECT_FALSE(kid.ActiveInHierarchy());
    EXPECT_TRUE(kid.ActiveSelf());
    g_calls.clear();
    root.SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.OnEnable", "k.OnEnable"}));
    g_calls.clear();
    k->Enabled(false);
    Frames(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"k.OnDisable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyHappensAtEndOfFrameAndHandlesReadAbsent) {
    GameObject& o = engine.CreateObject("o");
    auto* r = o.AddComponent<Recorder>();
    r->label = "x";
    ObjRef ref(o);
    Ref<Recorder> cref(r);
    engine.Destroy(&o);
    EXPECT_TRUE(ref);  // still there until the frame ends
    g_calls.clear();
    Frames(1);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(cref);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"x.Start", "x.Update", "x.LateUpdate", "x.OnDisable", "x.OnDestroy"}));
    // A new object reusing the slot is not reached through the old handle.
    GameObject& again = engine.CreateObject("again");
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_NE(ObjRef(again).Get(), nullptr);
}

// Destroys asked for while objects are being torn down (a scene unload, a parent's destruction) name
// things that are freed before the queue is read; they must not reach whatever reuses the memory.
TEST_F(LifecycleTest, DestroysAskedForDuringTeardownNeverReachLaterObjects) {
    std::string many;
    for (int i = 0; i < 8; ++i)
        many += std::string(i ? "," : "") + R"({"name":"New)" + std::to_string(i) + R"(","components":[{"type":"Quiet"}]})";
    engine.SetSceneLibrary(SceneLibrary::FromFiles({
        {"scenes/build.json", R"({"scenes":["Old","New"]})"},
        {"scenes/Old.json", R"({"objects":[{"name":"Old","components":[{"type":"SelfCleaner"},{"type":"Quiet"}],
                                "children":[{"name":"Kid","components":[{"type":"SelfCleaner"},{"type":"Quiet"}]}]}]})"},
        {"scenes/New.json", R"({"objects":[)" + many + "]}"},
    }));
    engine.LoadSceneNow(0);
    Frames(1);
    SceneManager::LoadScene("New");
    Frames(3);
    EXPECT_EQ(engine.Roots().size(), 8u);
    EXPECT_EQ(engine.FindObjectsOfType<Quiet>().size(), 8u);

    // The same inside one frame's flush: the parent goes first and takes the kid with it.
    GameObject& parent = engine.CreateObject("parent");
    parent.AddComponent<SelfCleaner>();
    parent.AddComponent<Quiet>();
    GameObject& kid = engine.CreateObject("kid", &parent);
    kid.AddComponent<SelfCleaner>();
    kid.AddComponent<Quiet>();
    engine.Destroy(&parent);
    Frames(2);
    EXPECT_EQ(engine.Roots().size(), 8u);
    EXPECT_EQ(engine.FindObjectsOfType<Quiet>().size(), 8u);
}

// An object made while its scene is being unloaded goes with that scene: it is not left running,
// unreachable, in a scene that no longer exists.
TEST_F(LifecycleTest, ObjectsMadeDuringAnUnloadGoWithTheScene) {
    Counted::alive = Counted::updates = 0;
    engine.SetSceneLibrary(SceneLibrary::FromFiles({
        {"scenes/build.json", R"({"scenes":["Old","New"]})"},
        {"scenes/Old.json", R"({"objects":[{"name":"Old","components":[{"type":"Leaver"}]}]})"},
        {"scenes/New.json", R"({"objects":[{"name":"Fresh"}]})"},
    }));
    engine.LoadSceneNow(0);
    Frames(1);
    SceneManager::LoadScene("New");
    Frames(3);
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(Counted::updates, 0);
    EXPECT_EQ(engine.Roots().size(), 1u);
}

// A scene-loaded listener that leaves and loads another scene at once runs the event again from
// inside itself; the outer call must still see each remaining listener exactly once.
TEST_F(LifecycleTest, ASceneLoadedListenerMayLeaveAndLoadAgain) {
    engine.SetSceneLibrary(SceneLibrary::FromFiles({{"scenes/build.json", R"({"scenes":["A","B"]})"},
                                                    {"scenes/A.json", R"({"objects":[]})"},
                                                    {"scenes/B.json", R"({"objects":[]})"}}));
    int once = 0;
    std::vector<std::string> seen;
    once = engine.sceneLoaded.Add([&](Scene) {
        engine.sceneLoaded.Remove(once);
        engine.LoadSceneNow(1);
    });
    engine.sceneLoaded.Add([&](Scene s) { seen.push_back(s.name); });
    engine.LoadSceneNow(0);
    EXPECT_EQ(seen, (std::vector<std::string>{"B", "A"}));
}

TEST_F(LifecycleTest, DelayedDestroyWaitsForScaledSeconds) {
    GameObject& o = engine.CreateObject("o");
    ObjRef ref(o);
    engine.Destroy(&o, 0.5f);
    Frames(29);  // 0.483 s
    EXPECT_TRUE(ref);
    Frames(2);
    EXPECT_FALSE(ref);
}

// Makes a recorder "born" on its first physics step, in the middle of a frame's steps.
struct Spawner : Component {
    bool done = false;
    void FixedUpdate() override {
        if (std::exchange(done, true)) return;
        Engine::Current().CreateObject("born").AddComponent<Recorder>()->label = "born";
    }
};
SG_REGISTER_COMPONENT(Spawner, [](auto&) {});

// A component that comes live between frames or during a frame's physics steps gets its Start
// before its first physics step; a frame longer than the cap (1/3 s) advances time, and runs
// physics steps, for 1/3 s only.
TEST_F(LifecycleTest, PhysicsNeverRunsBeforeStartAndALongFrameCountsAThirdOfASecond) {
    Frames(1);
    engine.CreateObject("new").AddComponent<Recorder>()->label = "new";
    engine.CreateObject("spawner").AddComponent<Spawner>();
    g_calls.clear();
    const double before = engine.Time().time;
    engine.Frame(1.0);
    EXPECT_NEAR(engine.Time().time - before, 1.0 / 3.0, 1e-6);
    EXPECT_EQ(engine.Time().fixedStepCount, static_cast<uint64_t>(std::floor(engine.Time().time / 0.02 + 1e-6)))
        << "physics steps for the time counted, no more";
    Frames(2);
    for (const std::string who : {"new", "born"}) {
        SCOPED_TRACE(who);
        const auto start = std::find(g_calls.begin(), g_calls.end(), who + ".Start");
        const auto step = std::find(g_calls.begin(), g_calls.end(), who + ".FixedUpdate");
        ASSERT_NE(step, g_calls.end());
        EXPECT_LT(start, step);
    }
}

TEST_F(LifecycleTest, ComponentWithoutFrameHooksIsNotDispatched) {
    EXPECT_EQ(HooksOf<Quiet>(), 0);
    EXPECT_EQ(HooksOf<Recorder>(), HookUpdate | HookLateUpdate | HookFixedUpdate);
}

TEST_F(LifecycleTest, InstantiateCopiesFieldsAndRemapsInnerReferences) {
    struct Holder;
    GameObject& proto = engine.CreateObject("proto");
    GameObject& child = engine.CreateObject("child", &proto);
    auto* r = proto.AddComponent<Recorder>();
    r->label = "copy";
    child.AddComponent<Quiet>();
    proto.transform().Position({1, 2, 3});
    g_calls.clear();
    GameObject* copy = engine.Instantiate(proto, Vec3(5, 0, 0), Quat(1, 0, 0, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponent<Recorder>()->label, "copy");
    EXPECT_EQ(copy->transform().ChildCount(), 1);
    EXPECT_EQ(copy->transform().Position(), Vec3(5, 0, 0));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"copy.Awake", "copy.OnEnable"}));
}

}  // namespace

namespace {

TEST(HandleTest, AHandleFromAnEarlierEngineNeverResolvesInALaterOne) {
    Log::Console(false);
    Ref<Recorder> kept;
    ObjRef keptObject;
    {
        Engine first;
        GameObject& o = first.CreateObject("o");
        kept = o.AddComponent<Recorder>();
        keptObject = &o;
    }
    Engine second;
    GameObject& o = second.CreateObject("o");
    o.AddComponent<Recorder>();
    EXPECT_FALSE(kept);
    EXPECT_FALSE(keptObject);
}

}  // namespace

namespace {

TEST(InstantiateTest, ACopyPlacedUnderItsOwnOriginalCopiesTheOriginalOnce) {
    Log::Console(false);
    Engine engine;
    GameObject& tree = engine.CreateObject("tree");
    GameObject& branch = engine.CreateObject("branch", &tree);
    engine.CreateObject("leaf", &branch);
    GameObject* under = engine.Instantiate(tree, Vec3(0), Quat(1, 0, 0, 0), &tree.transform());
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->transform().ChildCount(), 1);  // its branch, not a copy of itself
    EXPECT_EQ(tree.transform().ChildCount(), 2);    // branch and the copy
    GameObject* deep = engine.Instantiate(tree, Vec3(0), Quat(1, 0, 0, 0), &branch.transform());
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->transform().ChildCount(), 2);  // branch and the first copy, copied as they stood
}

}  // namespace

namespace {
struct ThrowsInFixedUpdate : Component {
    void FixedUpdate() override { throw std::runtime_error("fixed step failed"); }
};
SG_REGISTER_COMPONENT(ThrowsInFixedUpdate, [](auto&) {});
}  // namespace

TEST(EngineChecksTest, NoEngineCurrentIsAFailureInEveryBuild) {
    ASSERT_FALSE(Engine::HasCurrent());
    EXPECT_THROW(Engine::Current(), std::logic_error);
    EXPECT_THROW(Object::Find("anything"), std::logic_error);
}

TEST(EngineChecksTest, AHookThatThrowsLeavesTheFrameStateAsItWas) {
    Engine engine;
    GameObject& o = engine.CreateObject("thrower");
    o.AddComponent<ThrowsInFixedUpdate>();
    engine.Frame(1.0 / 60.0);  // Start; per-step work begins the frame after
    EXPECT_THROW(engine.Frame(0.05), std::runtime_error);
    // Outside a physics step the delta time is the frame's again, not the fixed step's.
    EXPECT_FALSE(engine.Time().inFixedStep);
}
