// What the runner touches, through real physics: energy items, students, obstacles (trigger and
// solid), bullets and the finish line.
#include "engine/store/Prefs.h"
#include "tests/game/player/RunnerScene.h"

using namespace Platform;
using runner_test::RunnerScene;

namespace {

std::string Box(const std::string& name, const std::string& tag, float z, bool trigger, float width = 1.f) {
    return R"(,{"name":")" + name + R"(","tag":")" + tag + R"(","position":[0,1,)" + std::to_string(z) +
           R"(],"components":[{"type":"BoxCollider","fields":{"isTrigger":)" + (trigger ? "true" : "false") +
           R"(,"size":[)" + std::to_string(width) + R"(,2,1]}}]})";
}

class PlayerControlleTest : public RunnerScene {
protected:
    // Runs with the pointer held until `done` holds (at most `limit` frames); returns frames taken.
    template <class F>
    int RunUntil(F done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return i;
            Frame();
        }
        ADD_FAILURE() << "condition never held";
        return limit;
    }
    void StartRunning() {
        control->StartPlay();
        Pointer().Press({100, 100});
        Frame();
    }
};

TEST_F(PlayerControlleTest, EnergyBoostsOnceAndIsUsedUpAStudentTrips) {
    Load(Box("Energy", "Energy", 3, true) + Box("Student", "Student", 10, true));
    StartRunning();
    RunUntil([&] { return move->movingSpeed == move->fastSpeed; });
    Frame();
    EXPECT_EQ(engine.Find("Energy"), nullptr);
    EXPECT_TRUE(move->speedTrail->ActiveSelf());

    RunUntil([&] { return move->movingSpeed == move->normalSpeed; });
    EXPECT_FLOAT_EQ(animator->speed, 1.3f) << "the student's trip, not the boost's end";
    EXPECT_FALSE(move->speedTrail->ActiveSelf());
    EXPECT_NE(engine.Find("Student"), nullptr);
    EXPECT_TRUE(move->isMoving);
}

TEST_F(PlayerControlleTest, ObstacleKnocksDownForTwoSecondsAndStepsBack) {
    struct Case {
        bool trigger;
        float yaw;  // the runner's heading when it hits: the step back is along world -z all the same
    };
    for (const Case c : {Case{true, 0.f}, Case{false, 0.f}, Case{true, 20.f}}) {
        SCOPED_TRACE(std::string(c.trigger ? "trigger" : "solid") + " obstacle, heading " + std::to_string(c.yaw));
        Load(Box("Obstacle", "obstacle", 4, c.trigger, 12.f));
        StartRunning();
        runner->transform().EulerAngles(Vec3(0.f, c.yaw, 0.f));
        RunUntil([&] { return Limp(); });
        const double hitAt = engine.Time().time;
        const Vec3 hit = control->lastPos;
        EXPECT_GT(hit.z, 1.5f);
        EXPECT_NEAR(Pos().z, hit.z, 0.2f);
        EXPECT_FALSE(control->IsMoving());
        EXPECT_FALSE(control->Active());
        EXPECT_FALSE(move->Active());
        EXPECT_FALSE(animator->GetBool("Run"));

        Seconds(1.0);
        EXPECT_TRUE(Limp());
        EXPECT_FALSE(control->IsMoving()) << "a red phase cannot catch a knocked-down runner";

        RunUntil([&] { return !Limp(); });
        EXPECT_NEAR(engine.Time().time - hitAt, 2.0, 1.5 / 60);
        EXPECT_NEAR(Pos().x, hit.x, 1e-3f);
        EXPECT_NEAR(Pos().z, hit.z - 15.f, 1e-3f);
        EXPECT_TRUE(control->Active());
        EXPECT_TRUE(move->Active());
        EXPECT_TRUE(animator->Enabled());
        EXPECT_TRUE(ragdoll->mainCollider->Enabled());
        // The pointer is still held: it runs at once, the run animation waits for a new press.
        Frame();
        EXPECT_TRUE(move->isMoving);
        EXPECT_FALSE(animator->GetBool("Run"));
        EXPECT_LT(Pos().z, hit.z - 14.f);
        Pointer().Release();
        Frame();
    }
}

// The level lost while the runner is down (the clock running out, say): the knock-down never ends
// and the held pointer moves nothing.
TEST_F(PlayerControlleTest, ALossWhileKnockedDownKeepsTheRunnerDown) {
    Load(Box("Obstacle", "obstacle", 4, false, 3.f) + Box("Finish", "LevelEnd", -8, true, 20.f) +
         R"(,{"name":"Clock","components":[{"type":"Timer","fields":{}}]},
            {"name":"Game","components":[{"type":"GameController","fields":{"timer":"Clock","player":"Runner"}}]})");
    StartRunning();
    RunUntil([&] { return Limp(); });
    const Vec3 down = Pos();
    Seconds(1.0);
    control->Lose();
    Seconds(4.0);
    EXPECT_TRUE(Limp());
    EXPECT_FALSE(control->Active());
    EXPECT_FALSE(move->Active());
    EXPECT_FALSE(control->IsMoving());
    EXPECT_NEAR(Pos().z, down.z, 0.5f) << "not put back, not running";
    // Put back, the held pointer would have run it through the finish behind the hit: no win.
    EXPECT_TRUE(move->Enabled());
    EXPECT_EQ(Prefs::GetInt("levelUi", 1), 1);
}

TEST_F(PlayerControlleTest, BulletKnocksDownForGood) {
    Load(R"(,{"name":"Bullet","tag":"bullet","position":[0,1.2,6],"components":[
        {"type":"SphereCollider","fields":{"radius":0.1}},
        {"type":"Rigidbody","fields":{"mass":0.05,"useGravity":false}}]})");
    StartRunning();
    engine.Find("Bullet")->GetComponent<Rigidbody>()->Velocity(Vec3(0, 0, -30));
    RunUntil([&] { return Limp(); }, 60);
    EXPECT_FALSE(control->Active());
    EXPECT_FALSE(move->Active());
    EXPECT_FALSE(control->IsMoving());
    const float z = Pos().z;
    Seconds(3.0);
    EXPECT_TRUE(Limp());
    EXPECT_NEAR(Pos().z, z, 1e-3f) << "held pointer moves a shot runner no more";
}

TEST_F(PlayerControlleTest, FinishLineStopsTurnsDancesAndWidensTheView) {
    // A game controller to hear the win (with the clock it pauses).
    Load(Box("Finish", "LevelEnd", 4, true, 20.f) +
         R"(,{"name":"Clock","components":[{"type":"Timer","fields":{}}]},
            {"name":"Game","components":[{"type":"GameController","fields":{"timer":"Clock","player":"Runner"}}]})");
    Camera* cam = Camera::Main();
    ASSERT_NE(cam, nullptr);
    StartRunning();
    RunUntil([&] { return !move->Enabled(); });
    EXPECT_FALSE(move->isMoving);
    EXPECT_FALSE(control->Active());
    EXPECT_TRUE(move->Active()) << "the movement is disabled, not deactivated";
    const Vec3 at = Pos();

    Seconds(0.5);
    EXPECT_NEAR(Pos().z, at.z, 1e-3f) << "held pointer, yet it stands";
    EXPECT_GT(cam->fieldOfView, 60.f);
    EXPECT_LT(cam->fieldOfView, 75.f);
    EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("Dance") || animator->GetNextStateInfo(0).IsName("Dance"));
    Frame();
    const Vec3 f = runner->transform().Forward();
    EXPECT_NEAR(f.z, -1.f, 1e-3f);
    EXPECT_NEAR(f.x, 0.f, 1e-3f);
    Seconds(0.5);
    EXPECT_NEAR(cam->fieldOfView, 75.f, 1e-3f);
    // Reported once: one win advances the shown level number by one.
    Seconds(1.0);
    EXPECT_EQ(Prefs::GetInt("levelUi", 1), 2);
}

}  // namespace
