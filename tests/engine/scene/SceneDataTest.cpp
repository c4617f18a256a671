// Scene data: loading, references, templates, survivors, and refusing bad files whole.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/Scenes.h"
#include "engine/ui/Event.h"

using namespace Platform;

namespace {

// Loads scenes from in-memory JSON texts and checks both what gets built and what gets refused.
// The component types register their fields and operations under text names, and the JSON in the
// tests refers to them by those names. The fixture turns texts into a scene library; a test hands
// a library to an engine, loads a scene, then looks objects up by name or catches a SceneError and
// searches its message. A refused load must also leave the engine without root objects. The last
// test runs the library's own check and makes no engine.
enum class Mood { Calm, Angry };

struct Entry {
    std::string clip;
    float volume = 1.f;
    // Names the keys an entry may carry. A key outside these two is refused with the entry's index
    // in the list, as in "field entries: [0]: unknown field 'vol'".
    static void Describe(RecordBuilder<Entry>& r) {
        r.Field("clip", &Entry::clip);
        r.Field("volume", &Entry::volume);
    }
};

// Leaves a trace of each operation an event calls on it: hits adds up, and lastText keeps the
// latest text.
struct Target : Component {
    int hits = 0;
    std::string lastText;
    void Hit() { ++hits; }
    void HitBy(int n) { hits += n; }
    void Say(const std::string& s) { lastText = s; }
};
// An event's "op" text is matched with these strings, so renaming one breaks scene files without
// breaking the C++ build. The three signatures cover no argument, a whole number and a text.
SG_REGISTER_COMPONENT(Target, [](auto& t) {
    t.Op("Hit", &Target::Hit);
    t.Op("HitBy", &Target::HitBy);
    t.Op("Say", &Target::Say);
});

// Holds one member for each kind of value a scene file can set. The defaults of flag, count,
// speed, label, mood and v3 differ from what kGood authors, so a loader that skipped one of them
// would fail its check.
struct Everything : Component {
    bool flag = false;
    int count = 0;
    float speed = 0.f;
    double precise = 0.0;
    std::string label;
    Mood mood = Mood::Calm;
    Vec2 v2{0};
    Vec3 v3{0};
    Color color;
    Gradient ramp;
    std::vector<float> numbers;
    std::vector<Entry> entries;
    ObjRef other;
    Ref<Target> target;
    std::vector<Ref<Target>> targets;
    Template bullet;
    Event onFire;
    // Not registered as a field, so scene text cannot set it: true here means that Awake ran.
    bool awoke = false;
    void Awake() override { awoke = true; }
};
SG_REGISTER_COMPONENT(Everything, [](auto& t) {
    // Gives the enumerators their text names. The refusal of any other name lists them, as in
    // "unknown enumerator 'Happy' (one of: Calm, Angry)".
    Registry::Enum<Mood>({{"Calm", Mood::Calm}, {"Angry", Mood::Angry}});
    t.Field("flag", &Everything::flag);
    t.Field("count", &Everything::count);
    t.Field("speed", &Everything::speed);
    t.Field("precise", &Everything::precise);
    t.Field("label", &Everything::label);
    t.Field("mood", &Everything::mood);
    t.Field("v2", &Everything::v2);
    t.Field("v3", &Everything::v3);
    t.Field("color", &Everything::color);
    t.Field("ramp", &Everything::ramp);
    t.Field("numbers", &Everything::numbers);
    t.Field("entries", &Everything::entries);
    t.Field("other", &Everything::other);
    t.Field("target", &Everything::target);
    t.Field("targets", &Everything::targets);
    t.Field("bullet", &Everything::bullet);
    t.Field("onFire", &Everything::onFire);
});

// A component that cannot work without its references.
struct Needy : Component {
    // One of each kind of reference: to a component, to an object and to a template file.
    Ref<Target> target;
    ObjRef holder;
    Template shot;
};
// Required takes the place of Field, and a value left unset then refuses the whole load. When the
// scene gives no fields at all, the error names target, the first one registered here.
SG_REGISTER_COMPONENT(Needy, [](auto& t) {
    t.Required("target", &Needy::target);
    t.Required("holder", &Needy::holder);
    t.Required("shot", &Needy::shot);
});

// Asks for its object to outlive scene loads as soon as it wakes. The request goes to the current
// engine, so it relies on the engine that owns the object being current at that moment.
struct Survivor : Component {
    void Awake() override { Engine::Current().DontDestroyOnLoad(&gameObject()); }
};
SG_REGISTER_COMPONENT(Survivor, [](auto&) {});

// References are paths from a root object, so "Targets/T2" is the child T2 of Targets. Holder uses
// them before Targets appears in the text, so a reference may point forward in the file. The "set"
// entry of Placed reaches inside the template: its path "Tip" is relative to the placed object,
// and it changes count from 1 to 42 for that copy alone.
const char* kGood = R"({"objects":[
  {"name":"Holder","position":[1,2,3],"rotation":[0,90,0],"components":[{"type":"Everything","fields":{
     "flag":true,"count":7,"speed":2.5,"precise":0.125,"label":"hi","mood":"Angry","v2":[1,2],"v3":[1,2,3],
     "color":"#ff000080","ramp":[{"time":0,"color":[0,0,0]},{"time":1,"color":[1,1,1]}],
     "numbers":[1,2.5],"entries":[{"clip":"a.wav","volume":0.5}],
     "other":"Targets/T2","target":"Targets/T1","targets":["Targets/T1","Targets/T2"],
     "bullet":"templates/bullet.json",
     "onFire":[{"target":"Targets/T1","component":"Target","op":"HitBy","arg":3},
               {"target":"Targets/T2","component":"Target","op":"Say","arg":"pow"}]}}]},
  {"name":"Targets","children":[
     {"name":"T1","components":[{"type":"Target"}]},
     {"name":"T2","components":[{"type":"Target"}]}]},
  {"name":"Placed","template":"templates/bullet.json","position":[0,0,9],
   "set":[{"path":"Tip","component":"Everything","fields":{"count":42}}]}
]})";

// Tip's "other" names the template's own root, which lets a test tell whether a copy refers to
// itself or to something outside it.
const char* kBullet = R"({"name":"Bullet","tag":"bullet","children":[
  {"name":"Tip","components":[{"type":"Everything","fields":{"other":"Bullet","count":1}}]}]})";

class SceneDataTest : public ::testing::Test {
protected:
    void SetUp() override { Log::Console(false); }
    // Makes a library from texts keyed by path, with the given text as scenes/Main.json. The order
    // of the build list sets the scene indices, so Main is 0 and Level is 1.
    std::shared_ptr<SceneLibrary> Lib(const std::string& scene) {
        return SceneLibrary::FromFiles({{"scenes/build.json", R"({"scenes":["Main","Level"]})"},
                                        {"scenes/Main.json", scene},
                                        {"scenes/Level.json", R"({"objects":[{"name":"LevelThing"}]})"},
                                        {"templates/bullet.json", kBullet}});
    }
    // Each test gets a new fixture and with it a new engine. Tests that loop over many cases make
    // a local engine per case instead, so that nothing carries over from one case to the next.
    Engine engine;
};

TEST_F(SceneDataTest, EveryFieldKindReadsAndReferencesResolve) {
    engine.SetSceneLibrary(Lib(kGood));
    // The load is complete when the call returns, so the lookups below need no frame in between.
    engine.LoadSceneNow(0);
    GameObject* holder = engine.Find("Holder");
    ASSERT_NE(holder, nullptr);
    auto* e = holder->GetComponent<Everything>();
    EXPECT_TRUE(e->awoke);
    EXPECT_TRUE(e->flag);
    EXPECT_EQ(e->count, 7);
    EXPECT_FLOAT_EQ(e->speed, 2.5f);
    EXPECT_EQ(e->label, "hi");
    EXPECT_EQ(e->mood, Mood::Angry);
    EXPECT_EQ(e->v3, Vec3(1, 2, 3));
    // The last two hex digits of "#ff000080" are the alpha: 80 in hex is 128, and 128 / 255 is
    // about 0.502.
    EXPECT_NEAR(e->color.a, 128 / 255.f, 1e-6);
    // The ramp goes from black at time 0 to white at time 1, so a quarter of the way along gives
    // 0.25 in green.
    EXPECT_NEAR(e->ramp.Evaluate(0.25f).g, 0.25f, 1e-6);
    EXPECT_EQ(e->numbers, (std::vector<float>{1.f, 2.5f}));
    ASSERT_EQ(e->entries.size(), 1u);
    EXPECT_FLOAT_EQ(e->entries[0].volume, 0.5f);
    // The scene text used the path "Targets/T2" while Find is given the bare name; both must reach
    // the same object.
    EXPECT_EQ(e->other.Get(), engine.Find("T2"));
    EXPECT_EQ(&e->target->gameObject(), engine.Find("T1"));
    EXPECT_EQ(e->targets.size(), 2u);
    EXPECT_NEAR(holder->transform().EulerAngles().y, 90.f, 1e-3);

    // One call runs both bindings: HitBy with 3 takes T1's hits from 0 to 3, and Say hands "pow"
    // to T2.
    e->onFire.Invoke();
    EXPECT_EQ(engine.Find("T1")->GetComponent<Target>()->hits, 3);
    EXPECT_EQ(engine.Find("T2")->GetComponent<Target>()->lastText, "pow");

    // The placed template got its own override; copies at run time keep inner references inside.
    GameObject* placed = engine.Find("Placed");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->Tag(), "bullet");
    EXPECT_EQ(placed->transform().Find("Tip")->gameObject().GetComponent<Everything>()->count, 42);
    GameObject* copy = engine.Instantiate(e->bullet, Vec3(0, 0, 1), Quat(1, 0, 0, 0));
    auto* tip = copy->transform().Find("Tip")->gameObject().GetComponent<Everything>();
    // The copy is made from the template and not from Placed, so it has the template's count of 1
    // and not the override of 42.
    EXPECT_EQ(tip->count, 1);
    EXPECT_EQ(tip->other.Get(), copy);
}

// Each case holds one mistake and a fragment that the error must contain. Positions are
// line:column, counted from 1. In the first case column 25 is the closing brace after the stray
// comma; in the second, 3:5 is the last character of "tag", the token found where a comma was due.
// Objects are named by their path, so B inside A is 'A/B'.
TEST_F(SceneDataTest, BadDataIsRefusedWholeWithWhereItWent) {
    struct Case {
        const char* scene;
        const char* message;
    } cases[] = {
        {R"({"objects":[{"name":"A",}]})", "scenes/Main.json:1:25: malformed JSON"},
        {"{\"objects\":[\n{\"name\":\"A\"\n\"tag\":1}]}", "scenes/Main.json:3:5: malformed JSON"},
        {R"({"objects":[{"name":"A","components":[{"type":"Nope"}]}]})", "object 'A': unknown component type 'Nope'"},
        {R"({"objects":[{"name":"A","children":[{"name":"B","components":[{"type":"Everything","fields":{"cnt":1}}]}]}]})",
         "scenes/Main.json: object 'A/B': component Everything: unknown field 'cnt'"},
        {R"({"objects":[{"name":"A","components":[{"type":"Everything","fields":{"count":1.5}}]}]})",
         "object 'A': component Everything, field count: expected a whole number, found a number"},
        {R"({"objects":[{"name":"A","components":[{"type":"Everything","fields":{"target":"Nowhere"}}]}]})",
         "field target: reference to 'Nowhere' names no object in this file"},
        {R"({"objects":[{"name":"A","components":[{"type":"Everything","fields":{"mood":"Happy"}}]}]})",
         "unknown enumerator 'Happy' (one of: Calm, Angry)"},
        {R"({"objects":[{"name":"A","components":[{"type":"Everything","fields":{"entries":[{"clip":"x","vol":1}]}}]}]})",
         "field entries: [0]: unknown field 'vol'"},
        {R"({"objects":[{"name":"A","components":[{"type":"Everything","fields":{"onFire":[{"target":"A","component":"Everything","op":"Boom"}]}}]}]})",
         "Everything has no bindable operation 'Boom'"},
        {R"({"objects":[{"name":"A","colour":1}]})", "object 'A': unknown key 'colour'"},
        {R"({"objects":[{"name":"A","template":"templates/missing.json"}]})", "templates/missing.json: no such template file"},
    };
    for (auto& c : cases) {
        Engine e;
        e.SetSceneLibrary(Lib(c.scene));
        try {
            e.LoadSceneNow(0);
            // Reached only if the load did not throw. ADD_FAILURE records the failure without
            // leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.scene;
        } catch (const SceneError& err) {
            EXPECT_NE(std::string(err.what()).find(c.message), std::string::npos) << err.what();
        }
        // Nothing half-built is left behind.
        EXPECT_TRUE(e.Roots().empty()) << c.scene;
        // Main would have been this engine's first scene, so after the refusal there must be no
        // active scene either.
        EXPECT_FALSE(e.ActiveScene().IsValid());
    }
}

// A required reference left unset refuses the file, naming the file, the object, the component
// and the field: not authored, authored null, or unset in a placed template.
TEST_F(SceneDataTest, ARequiredReferenceLeftUnsetRefusesTheFile) {
    const std::string targets = R"({"name":"T","components":[{"type":"Target"}]})";
    // Puts a Needy on A/B beside a Target on T. The argument is spliced in right after the type,
    // so it must begin with its own comma; an empty one gives a component with no "fields" key at
    // all.
    auto scene = [&](const std::string& fields) {
        return R"({"objects":[)" + targets + R"(,{"name":"A","children":[{"name":"B","components":[{"type":"Needy")" +
               fields + "}]}]}]}";
    };
    // The name T serves two fields: as a component reference it means the Target on T, as an
    // object reference T itself.
    const std::string all = R"("target":"T","holder":"T","shot":"templates/bullet.json")";
    struct Case {
        std::string scene;
        const char* message;  // empty: loads
    } cases[] = {
        {scene(R"(,"fields":{)" + all + "}"), ""},
        {scene(R"(,"fields":{"holder":"T","shot":"templates/bullet.json"})"),
         "scenes/Main.json: object 'A/B': component Needy, field target: a required reference is not set"},
        {scene(R"(,"fields":{"target":"T","holder":null,"shot":"templates/bullet.json"})"),
         "scenes/Main.json: object 'A/B': component Needy, field holder: a required reference is not set"},
        {scene(R"(,"fields":{"target":"T","holder":"T"})"), "object 'A/B': component Needy, field shot: a required"},
        {scene(""), "object 'A/B': component Needy, field target: a required reference is not set"},
        // Set inside the template: the placed copy keeps it.
        {R"({"objects":[{"name":"P","template":"templates/full.json"}]})", ""},
        // Left unset in the template: refused, whether the scene would have set it or not.
        {R"({"objects":[)" + targets + R"(,{"name":"P","template":"templates/partial.json",
            "set":[{"component":"Needy","fields":{"target":"T"}}]}]})",
         "templates/partial.json: object 'Partial': component Needy, field target: a required reference is not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        Engine e;
        // Full names its own root, so its references are met inside the template. Partial leaves
        // target out, and although the scene's "set" supplies it, the expected error names the
        // template file: the requirement is tested on the template's own content, before any
        // override counts.
        e.SetSceneLibrary(SceneLibrary::FromFiles(
            {{"scenes/build.json", R"({"scenes":["Main"]})"},
             {"scenes/Main.json", c.scene},
             {"templates/bullet.json", kBullet},
             {"templates/full.json", R"({"name":"Full","components":[{"type":"Target"},{"type":"Needy","fields":{
                 "target":"Full","holder":"Full","shot":"templates/bullet.json"}}]})"},
             {"templates/partial.json", R"({"name":"Partial","components":[{"type":"Needy","fields":{
                 "holder":"Partial","shot":"templates/bullet.json"}}]})"}}));
        // Tests for the terminating zero of an empty text, which marks a case that must load. The
        // pointer itself is not null in any case.
        if (!*c.message) {
            EXPECT_NO_THROW(e.LoadSceneNow(0));
            continue;
        }
        try {
            e.LoadSceneNow(0);
            ADD_FAILURE() << "accepted";
        } catch (const SceneError& err) {
            EXPECT_NE(std::string(err.what()).find(c.message), std::string::npos) << err.what();
        }
        EXPECT_TRUE(e.Roots().empty());
    }
}

// Hostile files: wrong kinds in any slot, values out of range, templates that include themselves,
// absurd nesting. Each is a clean SceneError naming the place, never another exception or a crash.
TEST_F(SceneDataTest, HostileDataIsRefusedCleanly) {
    // Nests 100000 objects, each adding a brace and a bracket, and then closes them in reverse
    // order. A reader that recursed through all of it could run out of stack, so the message
    // looked for is that of a depth limit.
    std::string deep = R"({"objects":[)";
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) deep += R"({"name":"n","children":[)";
    for (int i = 0; i < depth; ++i) deep += "]}";
    deep += "]}";
    // The number cases fail at two different stages. 1e300 fits a double, so it parses and is
    // refused only when it has to become a float; 1e400 is too large even for a double, so parsing
    // itself fails and the error gives a line and column. 4294967297 is 2^32 + 1, which would turn
    // into 1 if it were cut down to 32 bits.
    struct Case {
        std::string scene;
        const char* message;
    } cases[] = {
        {R"({"objects":[{"name":"A","components":[{"type":"Target"},{"type":"Everything","fields":{"onFire":[{"target":"A","component":5,"op":"Hit"}]}}]}]})",
         "field onFire: [0]: \"component\" must be a text"},
        {R"({"objects":[{"name":"A","components":[{"type":"Target"},{"type":"Everything","fields":{"onFire":[{"target":"A","component":"Target","op":[]}]}}]}]})",
         "field onFire: [0]: \"op\" must be a text"},
        {R"({"objects":[{"name":"P","template":"templates/bullet.json","set":[{"path":5,"component":"Everything","fields":{}}]}]})",
         "object 'P': \"set\" path must be a text"},
        {R"({"objects":[{"name":"P","template":"templates/bullet.json","set":[{"component":{},"fields":{}}]}]})",
         "object 'P': \"set\" component must be a text"},
        {R"({"objects":[{"name":7,"template":"templates/bullet.json"}]})", "\"name\" must be a text"},
        {R"({"objects":[{"name":"A","components":[{"type":"Everything","fields":{"count":4294967297}}]}]})",
         "field count: 4294967297 is out of range"},
        {R"({"objects":[{"name":"A","components":[{"type":"Everything","fields":{"speed":1e300}}]}]})",
         "field speed: 1e+300 is out of range"},
        {R"({"objects":[{"name":"A","position":[0,1e300,0]}]})", "object 'A': expected a 3-vector [x, y, z] of numbers in range"},
        {"{\"objects\":[\n{\"name\":\"A\",\"position\":[0,1e400,0]}]}", "scenes/Main.json:2:31: malformed JSON: number overflow"},
        {R"({"objects":[{"name":"A","template":"templates/loop.json"}]})", "templates/loop.json: includes itself"},
        {deep, "nested deeper than"},
    };
    for (auto& c : cases) {
        Engine e;
        // loop.json places itself through its child, so expanding it would never end without a
        // check on the templates already being placed.
        auto lib = SceneLibrary::FromFiles({{"scenes/build.json", R"({"scenes":["Main"]})"},
                                            {"scenes/Main.json", c.scene},
                                            {"templates/bullet.json", kBullet},
                                            {"templates/loop.json", R"({"name":"L","children":[{"name":"C","template":"templates/loop.json"}]})"}});
        e.SetSceneLibrary(lib);
        try {
            e.LoadSceneNow(0);
            // The text is cut because the deep case is about 2.6 million characters long: 26 for
            // each of its 100000 objects.
            ADD_FAILURE() << "accepted: " << c.scene.substr(0, 200);
        } catch (const SceneError& err) {
            EXPECT_NE(std::string(err.what()).find(c.message), std::string::npos) << err.what();
        } catch (const std::exception& err) {
            // Handlers are tried in order, so what lands here is some other exception type that
            // escaped the loader, such as one from parsing or from a conversion.
            ADD_FAILURE() << "not a SceneError: " << err.what() << " for " << c.scene.substr(0, 200);
        }
        EXPECT_TRUE(e.Roots().empty());
    }
    // A build list of the wrong shape is refused the same way.
    for (const char* build : {R"({"scenes":5})", R"([1,2])", R"({"scenes":[1]})"}) {
        try {
            // The three shapes are a "scenes" value that is not a list, a root that is not an
            // object, and a list entry that is not a text. FromFiles itself must throw, before any
            // scene is asked for.
            SceneLibrary::FromFiles({{"scenes/build.json", build}});
            ADD_FAILURE() << "accepted build list " << build;
        } catch (const SceneError& err) {
            EXPECT_NE(std::string(err.what()).find("scenes/build.json"), std::string::npos) << err.what();
        } catch (const std::exception& err) {
            ADD_FAILURE() << "not a SceneError: " << err.what();
        }
    }
}

TEST_F(SceneDataTest, LoadsReplaceTheSceneAtFrameEndAndSurvivorsStay) {
    // Gone sits in the same scene without a Survivor, so it shows what happens to an object that
    // did not ask to stay.
    engine.SetSceneLibrary(Lib(R"({"objects":[{"name":"Keeper","components":[{"type":"Survivor"}]},{"name":"Gone"}]})"));
    std::vector<std::string> loaded;
    // Records each notification as name and index, such as "Main#0", so that order, number and
    // index can be compared in one go.
    engine.sceneLoaded.Add([&](Scene s) { loaded.push_back(s.name + "#" + std::to_string(s.buildIndex)); });
    engine.LoadSceneNow(0);
    // Both are looked up while they exist. An ObjRef tests false once its object is destroyed,
    // where a raw pointer would be left dangling.
    ObjRef keeper(engine.Find("Keeper")), gone(engine.Find("Gone"));
    EXPECT_EQ(engine.SceneCountInBuildSettings(), 2);

    SceneManager::LoadScene("Level");
    EXPECT_TRUE(gone);  // only at the end of the frame
    // The frame carries out the requested load: Gone goes, Level's object is made, and Level
    // becomes the active scene.
    engine.Frame(1 / 60.0);
    EXPECT_FALSE(gone);
    EXPECT_TRUE(keeper);
    EXPECT_NE(engine.Find("LevelThing"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Level");
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 1);

    SceneManager::LoadScene(1);  // reload by index
    engine.Frame(1 / 60.0);
    // Level#1 appears twice: loading the scene that is already active is a real load, with its own
    // notification.
    EXPECT_EQ(loaded, (std::vector<std::string>{"Main#0", "Level#1", "Level#1"}));
    // Level contains no Survivor, so the one found came from Main and was neither removed nor
    // doubled by the two loads.
    EXPECT_EQ(engine.FindObjectsOfType<Survivor>().size(), 1u);
}

// Templates placing templates multiply: a chain of small files each placing the next twice would
// make 2^n objects. One build makes at most SceneLibrary::kMaxObjects objects and components, and
// the refusal names the scene and the chain of templates that led past the bound.
TEST_F(SceneDataTest, WhatOneSceneMakesIsBounded) {
    // A chain of n templates places the last file 2^n times. For n = 12 that is 4096 copies of 1
    // object and 30 components, 126976 in all and past the bound of 100000. For n = 10 it is 1024
    // * 31 = 31744, plus 1023 objects higher in the chain, which stays well below.
    struct Case {
        int templates;   // in the chain, each placing the next twice
        int components;  // on the last one's single object
        bool loads;
    } cases[] = {
        {17, 0, false},   // 2^17 objects
        {12, 30, false},  // 4096 copies of an object with 30 components
        {10, 30, true},   // 1024 copies of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.templates) + " templates, " + std::to_string(c.components) + " components");
        std::map<std::string, std::string> files = {
            {"scenes/build.json", R"({"scenes":["Main"]})"},
            {"scenes/Main.json", R"({"objects":[{"name":"Top","template":"templates/t0.json"}]})"}};
        // Each step writes one small file that places the next as both A and B, so the text grows
        // evenly while the copies double.
        for (int i = 0; i < c.templates; ++i) {
            const std::string next = "templates/t" + std::to_string(i + 1) + ".json";
            files["templates/t" + std::to_string(i) + ".json"] =
                R"({"name":"T","children":[{"name":"A","template":")" + next + R"("},{"name":"B","template":")" + next + R"("}]})";
        }
        std::string leaf = R"({"name":"L","components":[)";
        // The comma goes before each component except the first; with a count of 0 the list stays
        // empty.
        for (int k = 0; k < c.components; ++k) leaf += std::string(k ? "," : "") + R"({"type":"Target"})";
        // Ends the chain: the loop's last file names this one, and this one places nothing.
        files["templates/t" + std::to_string(c.templates) + ".json"] = leaf + "]}";
        Engine e;
        e.SetSceneLibrary(SceneLibrary::FromFiles(files));
        if (c.loads) {
            EXPECT_NO_THROW(e.LoadSceneNow(0));
            // The left shift multiplies by 2^n: 30 << 10 is 30720, which is 30 Targets on each of
            // 1024 copies.
            EXPECT_EQ(e.FindObjectsOfType<Target>().size(), static_cast<size_t>(c.components) << c.templates);
            continue;
        }
        try {
            e.LoadSceneNow(0);
            ADD_FAILURE() << "the scene loaded";
        } catch (const SceneError& err) {
            const std::string what = err.what();
            // The match is anchored at the start, unlike the substring searches of the other
            // tests: the scene must be named first, and the chain must follow in placing order
            // from t0.
            EXPECT_TRUE(what.starts_with("scenes/Main.json: makes more than 100000 objects and components, "
                                         "through templates templates/t0.json > templates/t1.json"))
                << what;
        }
        EXPECT_TRUE(e.Roots().empty());
    }
}

// The start-up check reads every scene of the build list and the templates they place without
// building anything, and refuses what a build would refuse for its shape, naming the same place.
TEST(SceneCheck, EverySceneIsCheckedWithoutBuilding) {
    // This test does not use the fixture, so it has to turn the console log off itself.
    Log::Console(false);
    std::map<std::string, std::string> chainFiles;  // 17 templates each placing the next twice: 2^17 objects
    // The children have no "name", which is accepted because each places a template; a plain
    // object without one is refused in a case below. The last step, 16, names c17, which is added
    // after the loop as the end of the chain.
    for (int i = 0; i < 17; ++i)
        chainFiles["templates/c" + std::to_string(i) + ".json"] = R"({"name":"T","children":[{"template":"templates/c)" +
                                                                  std::to_string(i + 1) + R"(.json"},{"template":"templates/c)" +
                                                                  std::to_string(i + 1) + R"(.json"}]})";
    chainFiles["templates/c17.json"] = R"({"name":"L"})";
    // In the last case the chain starts with the scene file, where the refusal from a build lists
    // only the templates.
    struct Case {
        const char* level;  // null: missing
        const char* message;
    } cases[] = {
        {nullptr, "scenes/Level.json: no such scene file"},
        {R"({"objects":[{"name":"A",}]})", "scenes/Level.json:1:25: malformed JSON"},
        {R"({"objects":[], "extra":1})", "scenes/Level.json: unknown key 'extra'"},
        {R"({"objects":[{"name":"A","children":[{"name":"B","components":[{"type":"Everything","fields":{"cnt":1}}]}]}]})",
         "scenes/Level.json: object 'A/B': component Everything: unknown field 'cnt'"},
        {R"({"objects":[{"name":"A","components":[{"type":"Nope"}]}]})", "object 'A': unknown component type 'Nope'"},
        {R"({"objects":[{"name":"A","colour":1}]})", "object 'A': unknown key 'colour'"},
        {R"({"objects":[{"tag":"x"}]})", "every object needs a \"name\" text"},
        {R"({"objects":[{"name":"A","template":"templates/missing.json"}]})", "templates/missing.json: no such template file"},
        {R"({"objects":[{"name":"A","template":"templates/bad.json"}]})", "object 'A': template: templates/bad.json: object 'B': unknown key 'x'"},
        {R"({"objects":[{"name":"A","template":"templates/loop.json"}]})", "templates/loop.json: includes itself"},
        {R"({"objects":[{"name":"A","template":"templates/c0.json"}]})",
         "makes more than 100000 objects and components, through scenes/Level.json > templates/c0.json > templates/c1.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case works on its own copy, so a Level text from an earlier case cannot linger.
        std::map<std::string, std::string> files = chainFiles;
        files["scenes/build.json"] = R"({"scenes":["Main","Level"]})";
        // Main is well formed and comes first in the build list, so an error about Level shows
        // that the check does not stop at the first scene.
        files["scenes/Main.json"] = R"({"objects":[{"name":"Fine","template":"templates/bullet.json"}]})";
        files["templates/bullet.json"] = kBullet;
        files["templates/bad.json"] = R"({"name":"B","x":1})";
        files["templates/loop.json"] = R"({"name":"L","children":[{"name":"C","template":"templates/loop.json"}]})";
        // With a null level the build list still names the file but the library does not hold it.
        if (c.level) files["scenes/Level.json"] = c.level;
        try {
            // The temporary shared pointer lives until the end of the statement, which keeps the
            // library alive while CheckAll runs.
            SceneLibrary::FromFiles(files)->CheckAll();
            ADD_FAILURE() << "accepted";
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace

