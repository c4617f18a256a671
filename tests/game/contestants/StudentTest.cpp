// Walking students through the frame loop with real physics: the walk out and back with its turns,
// the short-walk and fast-walk ends, and the player's runner (driven by the scripted pointer)
// tripping over a student that then goes limp, while other objects pass through it harmlessly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/contestants/Students.h"
#include "game/contestants/StudentsMovement.h"
#include "tests/game/player/RunnerScene.h"

using namespace Platform;

namespace {

// Records every collider that enters the triggers its object touches.
class TriggerProbe : public Component {
public:
    void OnTriggerEnter(Collider& other) override { entered.push_back(other.gameObject().Name()); }
    std::vector<std::string> entered;
};

std::string Num(float v) { return std::to_string(v); }

// A student placed from the fixture template, facing `yaw` degrees; `fields` overrides the walk and
// `studentFields` the collision component.
std::string Student(const std::string& name, Vec3 at, float yaw, float forword, float speed,
                    const std::string& studentFields = "") {
    std::string s = R"({"name":")" + name + R"(","template":"templates/student.json","position":[)" + Num(at.x) + "," +
                    Num(at.y) + "," + Num(at.z) + R"(],"rotation":[0,)" + Num(yaw) +
                    R"(,0],"set":[{"component":"StudentsMovement","fields":{"forwordDistance":)" + Num(forword) +
                    R"(,"duration":)" + Num(speed) + "}}";
    if (!studentFields.empty()) s += R"(,{"component":"Students","fields":{)" + studentFields + "}}";
    return s + "]}";
}

class StudentTest : public ::testing::Test {
protected:
    void SetUp() override { Log::Console(false); }

    // A ground, the runner at the origin facing +z (when `withRunner`), and the given objects.
    void Load(const std::vector<std::string>& objects, bool withRunner = true) {
        auto files = runner_test::CharacterFiles();
        files["templates/student.json"] = ReadStudentTemplate();
        files["scenes/build.json"] = R"({"scenes":["Course"]})";
        std::string scene =
            R"({"objects":[{"name":"Ground","position":[0,-0.5,40],"components":[{"type":"BoxCollider","fields":{"size":[40,1,200]}}]})";
        if (withRunner) scene += R"(,{"name":"Runner","template":"templates/character.json","position":[0,0,0]})";
        for (const auto& o : objects) scene += "," + o;
        scene += "]}";
        files["scenes/Course.json"] = scene;
        engine.SetSceneLibrary(SceneLibrary::FromFiles(files));
        engine.LoadSceneNow(0);
        if (withRunner) {
            runner = engine.Find("Runner");
            ASSERT_NE(runner, nullptr);
        }
        Frame();  // before-the-first-frame work, and the first step of every walk
    }

    static std::string ReadStudentTemplate() {
        std::ifstream in(std::filesystem::path(SG_TEST_ASSETS) / "students/student.json");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void Frame() { engine.Frame(1.0 / 60.0); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    StudentsMovement& Walk(const std::string& name) { return *engine.Find(name)->GetComponent<StudentsMovement>(); }
    Vec3 Pos(const std::string& name) { return engine.Find(name)->transform().Position(); }
    float Yaw(const std::string& name) { return engine.Find(name)->transform().EulerAngles().y; }
    Collider& Trigger(const std::string& name) { return *engine.Find(name)->GetComponent<Collider>(); }
    Regdolle& Ragdoll(const std::string& name) { return *engine.Find(name)->GetComponent<Regdolle>(); }
    static bool Limp(const Regdolle& r) {
        for (const auto& c : r.allColliders)
            if (!c->Enabled()) return false;
        for (const auto& b : r.allBodies)
            if (b->IsKinematic()) return false;
        return !r.allColliders.empty() && !r.mainCollider->Enabled();
    }

    // Holds the pointer: the runner runs up the course.
    void StartRunning() {
        runner->GetComponent<PlayerControlle>()->StartPlay();
        ScriptedPointer::Of(engine)->Press({100, 100});
        Frame();
    }

    Engine engine;
    GameObject* runner = nullptr;
};

TEST_F(StudentTest, WalksOutAndBackTurningAtEachEnd) {
    // Facing +x: the far end is 4 units to the right of the start.
    Load({Student("S", {-2, 0, 10}, 90, 4, 2)}, false);
    StudentsMovement& walk = Walk("S");
    ASSERT_EQ(walk.pathLine.size(), 2u);
    EXPECT_NEAR(glm::distance(walk.pathLine[0], Vec3(2, 0, 10)), 0.f, 1e-4f);
    EXPECT_NEAR(glm::distance(walk.pathLine[1], Vec3(-2, 0, 10)), 0.f, 1e-4f);

    // One step per frame of speed x frame time, straight toward the far end.
    const float step = 2.f / 60.f;
    EXPECT_NEAR(Pos("S").x, -2.f + step, 1e-4f);
    float farthest = Pos("S").x;
    int frames = 1;
    while (walk.posIndex == 0 && frames < 200) {
        const float before = Pos("S").x;
        Frame();
        ++frames;
        farthest = std::max(farthest, Pos("S").x);
        if (walk.posIndex == 0) {
            EXPECT_NEAR(Pos("S").x - before, step, 1e-4f);
        }
    }
    ASSERT_EQ(walk.posIndex, 1) << "never turned";
    // It turns as soon as it is within 0.2 of the end, so it never quite reaches it.
    EXPECT_GT(farthest, 2.f - 0.2f);
    EXPECT_LT(farthest, 2.f - 0.2f + step + 1e-4f);
    EXPECT_NEAR(Yaw("S"), 90.f, 0.5f) << "the turn is a tween, not a snap";

    // Walking back at once, and after the 0.3 s turn facing -x.
    const float atTurn = Pos("S").x;
    Frames(18);
    EXPECT_NEAR(Pos("S").x, atTurn - 18 * step, 1e-3f);
    EXPECT_NEAR(Yaw("S"), 270.f, 0.5f);

    // Back and forth for a while: between the ends, on its line.
    int turns = 1;
    int last = walk.posIndex;
    for (int i = 0; i < 600; ++i) {
        Frame();
        const Vec3 p = Pos("S");
        ASSERT_GE(p.x, -2.f - 1e-4f);
        ASSERT_LE(p.x, 2.f + 1e-4f);
        ASSERT_NEAR(p.z, 10.f, 1e-4f);
        ASSERT_NEAR(p.y, 0.f, 1e-4f);
        turns += walk.posIndex != last;
        last = walk.posIndex;
    }
    EXPECT_EQ(turns, 6) << "one turn every 1.9 s or so";

    walk.Stop();
    const Vec3 stopped = Pos("S");
    Frames(30);
    EXPECT_EQ(Pos("S"), stopped);
}

TEST_F(StudentTest, ShortAndFastWalks) {
    Load({Student("Short", {-5, 0, 10}, 90, 0.1f, 2), Student("Fast", {5, 0, 10}, 0, 4, 600)}, false);

    // A walk shorter than 0.2: both ends are "arrived", so it turns every frame.
    StudentsMovement& shortWalk = Walk("Short");
    for (int i = 0; i < 8; ++i) {
        const int before = shortWalk.posIndex;
        Frame();
        EXPECT_NE(shortWalk.posIndex, before) << "frame " << i;
    }

    // Ten units a frame: each frame lands exactly on its end and turns in the same frame.
    StudentsMovement& fast = Walk("Fast");
    const Vec3 start = fast.pathLine[1];
    const Vec3 far = fast.pathLine[0];
    EXPECT_NEAR(far.z, 14.f, 1e-4f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Pos("Fast"), i % 2 == 0 ? far : start) << "frame " << i;
        EXPECT_EQ(fast.posIndex, i % 2 == 0 ? 1 : 0) << "frame " << i;
        Frame();
    }
}

TEST_F(StudentTest, RunnerTripsOverAStudentThatGoesLimpForGood) {
    // A short walk across the runner's path, always in its way.
    Load({Student("S", {-0.4f, 0, 6}, 90, 0.8f, 1)});
    Regdolle& ragdoll = Ragdoll("S");
    ASSERT_EQ(ragdoll.allBodies.size(), 2u);
    EXPECT_FALSE(Limp(ragdoll));
    EXPECT_TRUE(Trigger("S").Enabled());

    Animator& runnerAnim = *runner->GetComponent<Animator>();
    StartRunning();
    int frames = 0;
    while (Walk("S").Enabled() && frames < 240) {
        Frame();
        ++frames;
    }
    ASSERT_LT(frames, 240) << "the runner never reached the student";
    // The runner met it about 5.4 units up the course, at 5 units a second.
    EXPECT_NEAR(runner->transform().Position().z, 5.4f, 0.3f);

    EXPECT_TRUE(Limp(ragdoll));
    EXPECT_FALSE(Trigger("S").Enabled());
    EXPECT_FALSE(Trigger("S").InWorld());
    Frame();
    EXPECT_TRUE(runnerAnim.GetCurrentStateInfo(0).IsName("Trip") || runnerAnim.GetNextStateInfo(0).IsName("Trip"))
        << "the runner tripped";

    // No more walking; the limp body falls to the ground under physics.
    const Vec3 where = Pos("S");
    const float bodyHeight = ragdoll.allBodies[0]->transform().Position().y;
    Frames(120);
    EXPECT_EQ(Pos("S"), where);
    EXPECT_LT(ragdoll.allBodies[0]->transform().Position().y, bodyHeight - 0.5f);
    EXPECT_TRUE(Limp(ragdoll));
}

TEST_F(StudentTest, OnlyThePlayerKnocksAStudentDown) {
    // Balls dropped through the trigger: a contestant-like body and an obstacle-tagged one.
    Load({Student("S", {0, 0, 10}, 90, 0.1f, 0),
          R"({"name":"Contestant","tag":"Untagged","position":[0,3,10],"components":[{"type":"SphereCollider","fields":{"radius":0.2}},{"type":"Rigidbody","fields":{"mass":1}}]})",
          R"({"name":"Crate","tag":"obstacle","position":[0.1,4,10],"components":[{"type":"SphereCollider","fields":{"radius":0.2}},{"type":"Rigidbody","fields":{"mass":1}}]})"},
         false);
    auto* probe = engine.Find("S")->AddComponent<TriggerProbe>();
    Frames(90);
    // Both really went through the trigger, and the student shrugged them off.
    EXPECT_EQ(probe->entered, (std::vector<std::string>{"Contestant", "Crate"}));
    EXPECT_FALSE(Limp(Ragdoll("S")));
    EXPECT_TRUE(Trigger("S").Enabled());
    EXPECT_TRUE(Walk("S").Enabled());
}

TEST_F(StudentTest, AStudentMissingItsRagdollOrWalkOnlySkipsThatStep) {
    struct Case {
        const char* fields;
        bool walkStops;
    };
    for (const Case& c : {Case{R"("regdolle":null)", true}, Case{R"("regdolle":null,"movement":null)", false}}) {
        SCOPED_TRACE(c.fields);
        Load({Student("S", {-0.4f, 0, 6}, 90, 0.8f, 1, c.fields)});
        StartRunning();
        int frames = 0;
        while (Trigger("S").Enabled() && frames < 240) {
            Frame();
            ++frames;
        }
        ASSERT_LT(frames, 240) << "the runner never reached the student";
        EXPECT_FALSE(Limp(Ragdoll("S")));
        EXPECT_EQ(!Walk("S").Enabled(), c.walkStops);
        const Vec3 where = Pos("S");
        Frames(10);
        EXPECT_EQ(Pos("S") == where, c.walkStops);
        ScriptedPointer::Of(engine)->Release();
    }
}

}  // namespace

namespace {

TEST_F(StudentTest, DebugShapesShowTheWalkTwoUnitsUp) {
    Load({Student("S", {-2, 0, 10}, 90, 4, 2)}, false);
    Debug::DrawShapes(true);
    engine.Frame(1.0 / 60);
    Transform& t = engine.Find("S")->transform();
    ASSERT_EQ(Debug::Lines().size(), 1u);
    const DebugLine& l = Debug::Lines()[0];
    EXPECT_NEAR(glm::distance(l.from, t.Position() + Vec3(0, 2, 0)), 0.f, 1e-4f);
    EXPECT_NEAR(glm::distance(l.to, t.Position() + t.Forward() * 4.f + Vec3(0, 2, 0)), 0.f, 1e-4f);
}

}  // namespace
