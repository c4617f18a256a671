// Cannons and flame guns through the frame loop with real physics: the cannon's firing rhythm and
// balls, the flame's burning and pausing, a time scale of 0 stopping both, and the player's runner
// (the shared character template) knocked down by a ball or a burning flame, but not by a paused one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/scene/SceneData.h"
#include "game/hazards/Cannon.h"
#include "game/hazards/FireGun.h"
#include "game/player/PlayerControlle.h"
#include "game/player/PlayerMovment.h"
#include "game/ragdoll/Regdolle.h"

using namespace Platform;
using nlohmann::json;

namespace {

// A path that can't be opened gives an empty string and no failure here, so a missing fixture
// shows up later, when a scene needs it.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The ball template of the hazards' fixtures, the runner's template and its animation files.
std::map<std::string, std::string> AssetFiles() {
    const std::filesystem::path assets(SG_TEST_ASSETS);
    std::map<std::string, std::string> files;
    // The keys are the paths the scene objects below use ("templates/ball.json" in the cannon,
    // "templates/character.json" in the runner), whatever folder the file has on disk.
    files["templates/ball.json"] = ReadFile(assets / "hazards/templates/ball.json");
    files["templates/character.json"] = ReadFile(assets / "level/templates/character.json");
    for (const auto& e : std::filesystem::directory_iterator(assets / "level/animation")) {
        const std::string name = e.path().filename().string();
        // With a start of 0, rfind can match at the very front alone, so this keeps names that
        // begin with "runner".
        if (name.rfind("runner", 0) == 0) files["animation/" + name] = ReadFile(e.path());
    }
    return files;
}

// `at` places the cannon; its muzzle sits 0.5 to the -x side, so the default puts balls at (-0.5,
// 1, 0). In these nested braces a list made up of pairs that begin with a string becomes a JSON
// object and other lists become arrays, which is why the component and child lists have an extra
// pair of braces.
json CannonObject(float rateTime, Vec3 at = Vec3(0.f, 1.f, 0.f)) {
    return {{"name", "Cannon"},
            {"position", {at.x, at.y, at.z}},
            {"components",
             {{{"type", "Cannon"},
               {"fields",
                {{"BallTemplate", "templates/ball.json"},
                 {"shootPos", "Cannon/Muzzle"},
                 {"shootDirection", {-1, 0, 0}},
                 {"force", 30},
                 {"rateTime", rateTime}}}}}},
            // The muzzle is turned: the balls must not take its rotation.
            {"children", {{{"name", "Muzzle"}, {"position", {-0.5, 0, 0}}, {"rotation", {0, 90, 0}}}}}};
}

// A flame gun at z = `z` across the course: the trigger "Flame" tagged "obstacle" and the effect.
json FlameGunObject(float fireTime, float holdTime, float z = 0.f) {
    // The trigger is 1 deep along the course, so a gun at z = 4 burns from 3.5 to 4.5. The
    // component finds its collider and effect by object path, so renaming a child means changing
    // the path too.
    return {{"name", "FlameGun"},
            {"position", {0, 0, z}},
            {"components",
             {{{"type", "FireGun"},
               {"fields",
                {{"effect", "FlameGun/Effect"}, {"collider", "FlameGun/Flame"}, {"fireTime", fireTime}, {"holdTime", holdTime}}}}}},
            {"children",
             {{{"name", "Flame"},
               {"tag", "obstacle"},
               {"position", {0, 1, 0}},
               {"components", {{{"type", "BoxCollider"}, {"fields", {{"isTrigger", true}, {"size", {3, 2, 1}}}}}}}},
              {{"name", "Effect"},
               {"position", {0, 1, -1}},
               {"components", {{{"type", "ParticleSystem"}, {"fields", {{"emissionRate", 120}, {"lifetime", 0.5}}}}}}}}}};
}

// The box is 1 thick and centred at y = -0.5, so its top is at y = 0. It reaches from z = -30 to
// 70, which leaves floor under a runner set back 15 units after a fall.
json Ground() {
    return {{"name", "Ground"},
            {"position", {0, -0.5, 20}},
            {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {40, 1, 100}}}}}}}};
}

// Control() and Limp() look the runner up by this name.
json Runner(Vec3 at) {
    return {{"template", "templates/character.json"}, {"name", "Runner"}, {"position", {at.x, at.y, at.z}}};
}

// Every test gets its own fixture and so its own engine. A test that runs several cases calls Load
// again on that same engine to start over.
class HazardTest : public ::testing::Test {
protected:
    void SetUp() override { Log::Console(false); }
    // Runs even when a test body ends early, so a time scale of 0 set by a test is put back.
    void TearDown() override { Time::TimeScale(1.f); }

    // Makes the given objects the sole scene of an in-memory build, so index 0 is "Course". The
    // library has to be set before the load, which reads the scene from it.
    void Load(json objects) {
        auto files = AssetFiles();
        files["scenes/build.json"] = R"({"scenes":["Course"]})";
        files["scenes/Course.json"] = json{{"objects", std::move(objects)}}.dump();
        engine.SetSceneLibrary(SceneLibrary::FromFiles(files));
        engine.LoadSceneNow(0);
    }
    void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) engine.Frame(dt);
    }
    // Looks at top-level objects alone: a ball parented to its cannon, or given another name,
    // would not be counted.
    std::vector<GameObject*> Balls() const {
        std::vector<GameObject*> out;
        for (GameObject* r : engine.Roots())
            if (r->Name() == "Ball") out.push_back(r);
        return out;
    }
    // The runner's controller, with its ragdoll: limp means knocked down.
    PlayerControlle* Control() const { return engine.Find("Runner")->GetComponent<PlayerControlle>(); }
    // Both the main collider and the animator have to be off; one of them alone does not count as
    // knocked down. The scene must hold a "Runner", since the lookups are used without a null
    // test.
    bool Limp() const {
        Regdolle* r = engine.Find("Runner")->GetComponent<Regdolle>();
        return !r->mainCollider->Enabled() && !r->animator->Enabled();
    }

    Engine engine;
};

// ---- cannon ---------------------------------------------------------------------------------------

TEST_F(HazardTest, CannonFiresEachTimeItsCountReachesTheRateAndDropsTheRest) {
    struct Case {
        float rateTime;
        double dt;  // exactly representable, so the sums are exact
        int frames;
        // Frames are counted from 1, and a shot belongs to the frame after which its ball is first
        // seen.
        std::vector<int> shotFrames;
    };
    // In the first case 64 steps of 1/64 make exactly 1, so shots fall on frames 64 and 128. The
    // last two step by 1/60, which is not exact, but a rate of 0 or less is reached on every frame
    // whatever the sum.
    const std::vector<Case> cases = {
        {1.f, 1.0 / 64, 130, {64, 128}},
        // 0.125 reaches 0.1 at frame 2; the 0.025 beyond it is dropped (kept, the third shot would
        // come at frame 5).
        {0.1f, 1.0 / 16, 8, {2, 4, 6, 8}},
        {0.f, 1.0 / 60, 4, {1, 2, 3, 4}},
        {-1.f, 1.0 / 60, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rateTime " + std::to_string(c.rateTime));
        Load(json::array({CannonObject(c.rateTime)}));
        // Balls stay for many frames, so their ids are remembered and each is counted once. The
        // longest case lasts 130/64, about 2 s, less than the 3.5 s a ball lives, so no index is
        // freed and used again within a case.
        std::set<uint32_t> seen;
        std::vector<int> shots;
        for (int f = 1; f <= c.frames; ++f) {
            engine.Frame(c.dt);
            for (GameObject* b : Balls())
                if (seen.insert(b->GetId().index).second) shots.push_back(f);
        }
        EXPECT_EQ(shots, c.shotFrames);
    }
}

TEST_F(HazardTest, BallLeavesTheMuzzleUnturnedWithItsPushAndIsGoneAfterThreeAndAHalfSeconds) {
    // A rate of 100 s keeps the cannon from firing by itself, so the ball found below comes from
    // the direct call to Shoot().
    Load(json::array({CannonObject(100.f, Vec3(0, 10, 0))}));
    engine.Frame(1.0 / 60);
    auto* cannon = engine.Find("Cannon")->GetComponent<Cannon>();
    ASSERT_NE(cannon, nullptr);
    const double firedAt = engine.Time().time;
    cannon->Shoot();
    ASSERT_EQ(Balls().size(), 1u);
    // The reference turns false once the ball is destroyed, which the end of the test asks about;
    // a raw pointer could not be asked.
    const ObjRef ball(Balls()[0]);
    EXPECT_TRUE(ball->CompareTag("obstacle"));
    EXPECT_EQ(ball->transform().Position(), Vec3(-0.5f, 10.f, 0.f));
    // The identity rotation, although the muzzle is turned 90 degrees about y.
    EXPECT_EQ(ball->transform().Rotation(), Quat(1.f, 0.f, 0.f, 0.f));
    // shootDirection x force = (-30, 0, 0) on a 2 kg ball: 15 units a second along -x.
    engine.Frame(1.0 / 60);
    EXPECT_NEAR(ball->GetComponent<Rigidbody>()->Velocity().x, -15.f, 1e-3f);
    // At 15 units a second a frame of 1/60 s covers 0.25, from -0.5 to about -0.75; the limit
    // leaves some room.
    EXPECT_LT(ball->transform().Position().x, -0.6f);

    // It hits nothing (it falls past the end of the world) and still goes.
    while (engine.Time().time - firedAt < 3.5 - 1.5 / 60) engine.Frame(1.0 / 60);
    // The loop stops a frame and a half short of 3.5 s, which comes to 209 frames or 3.483 s after
    // the shot. Two more frames make 211, or 3.517 s. Neither check lands on 3.5 s itself, where
    // rounding would decide.
    EXPECT_TRUE(ball) << "still there just before 3.5 s";
    Frames(2);
    EXPECT_FALSE(ball) << "gone 3.5 s after the shot";
}

TEST_F(HazardTest, AStoppedClockStopsBothHazards) {
    Load(json::array({CannonObject(0.5f), FlameGunObject(0.5f, 0.5f, 10.f)}));
    // Ten frames are 0.167 s, short of both 0.5 s periods, so there is no ball yet and the flame
    // is in its first phase.
    Frames(10);
    auto* gun = engine.Find("FlameGun")->GetComponent<FireGun>();
    ASSERT_NE(gun, nullptr);
    Time::TimeScale(0.f);
    const size_t balls = Balls().size();
    const FireState state = gun->fireState;
    Frames(120);
    EXPECT_EQ(Balls().size(), balls);
    EXPECT_EQ(gun->fireState, state);
    // The count is held at its ten frames, neither reset nor advanced, so the hazards go on from
    // where they stopped.
    EXPECT_FLOAT_EQ(gun->counter, 10.f / 60.f);
    Time::TimeScale(1.f);
    // With the first ten this makes 50 frames, 0.833 s: past the 0.5 s mark once and short of 1 s,
    // hence one ball and one change of phase.
    Frames(40);
    EXPECT_EQ(Balls().size(), balls + 1);
    EXPECT_NE(gun->fireState, state);
}

// ---- flame gun ------------------------------------------------------------------------------------

TEST_F(HazardTest, FlameBurnsAndPausesInTurnWithItsColliderExactlyWhileItShows) {
    // fireTime 2, holdTime 1: burning in [0, 2), paused in [2, 3), burning in [3, 5), ...
    Load(json::array({FlameGunObject(2.f, 1.f)}));
    GameObject* gunObject = engine.Find("FlameGun");
    auto* gun = gunObject->GetComponent<FireGun>();
    ASSERT_NE(gun, nullptr);
    Collider* flame = gun->collider.Get();
    ParticleSystem* effect = gun->effect.Get();
    ASSERT_TRUE(flame && effect);
    EXPECT_FLOAT_EQ(gun->fireTime, 2.f);
    EXPECT_FLOAT_EQ(gun->holdTime, 1.f);

    // A power of two, so f * dt is exact and a phase changes on the expected frame: f = 128 gives
    // t = 2, which already counts as paused.
    const double dt = 1.0 / 64;
    int switches = 0;
    // The first phase burns, so starting from true keeps frame 1 from counting as a switch.
    bool wasBurning = true;
    bool sawParticles = false;
    // Seven seconds cover the changes at 2, 3, 5 and 6 s, the four switches expected below.
    for (int f = 1; f <= 7 * 64; ++f) {
        engine.Frame(dt);
        const double t = f * dt;
        const bool burning = std::fmod(t, 3.0) < 2.0;
        ASSERT_EQ(gun->fireState == FireState::Fire, burning) << "t " << t;
        ASSERT_EQ(flame->Enabled(), burning) << "t " << t;
        // Enabled() is the collider's own flag; this asks whether it is in the physics world as
        // well.
        ASSERT_EQ(flame->InWorld(), burning) << "t " << t;
        ASSERT_EQ(effect->gameObject().ActiveSelf(), burning) << "t " << t;
        // Holds the length of the phase under way: fireTime while burning, holdTime while paused.
        ASSERT_FLOAT_EQ(gun->timeHolder, burning ? 2.f : 1.f);
        // A burning frame may have no particles yet, so one sighting over the whole run is enough.
        // A paused frame must have none at once, although particles live 0.5 s.
        if (burning) sawParticles = sawParticles || effect->ParticleCount() > 0;
        else ASSERT_EQ(effect->ParticleCount(), 0);
        if (burning != wasBurning) ++switches;
        wasBurning = burning;
    }
    EXPECT_EQ(switches, 4);
    EXPECT_TRUE(sawParticles);
    EXPECT_TRUE(gunObject->ActiveSelf()) << "only the effect's object goes off";
}

// ---- the runner ---------------------------------------------------------------------------------

TEST_F(HazardTest, ABallFromTheCannonKnocksTheRunnerDown) {
    // The cannon stands 4 units to the runner's right at chest height and fires once a second.
    Load(json::array({Ground(), Runner(Vec3(0, 0, 3)), CannonObject(1.f, Vec3(4.5f, 1.2f, 3.f))}));
    Frames(1);
    PlayerControlle* control = Control();
    control->StartPlay();
    // With the frame before, this makes 51 frames or 0.85 s, before the first shot at 1 s. No
    // pointer is pressed, so the runner stays at z = 3 in the line of fire.
    for (int i = 0; i < 50; ++i) {
        engine.Frame(1.0 / 60);
        ASSERT_FALSE(Limp()) << "no ball yet at frame " << i;
    }
    int frames = 0;
    // The ball needs about 0.27 s for the 4 units at 15 a second, so 60 frames are ample, and the
    // limit ends the loop if it misses.
    while (!Limp() && frames < 60) {
        engine.Frame(1.0 / 60);
        ++frames;
    }
    ASSERT_TRUE(Limp()) << "the ball never knocked the runner down";
    EXPECT_FALSE(control->Active());
    EXPECT_NEAR(control->lastPos.z, 3.f, 0.2f);
    // The runner's own reaction runs its course: up again 15 units back.
    Frames(150);
    EXPECT_FALSE(Limp());
    // Back from about z = 3 to about -12.
    EXPECT_NEAR(engine.Find("Runner")->transform().Position().z, control->lastPos.z - 15.f, 1e-3f);
}

TEST_F(HazardTest, RunnerRunningIntoTheFlameFallsOnlyWhileItBurns) {
    struct Case {
        const char* name;
        float fireTime;
        float holdTime;
        bool knockedDown;
    };
    // The flame stands 4 units up the course, about 0.7 s of running away.
    for (const Case c : {Case{"burning", 100.f, 1.f, true}, Case{"paused", 0.05f, 100.f, false}}) {
        SCOPED_TRACE(c.name);
        Load(json::array({Ground(), Runner(Vec3(0.f)), FlameGunObject(c.fireTime, c.holdTime, 4.f)}));
        Frames(1);
        PlayerControlle* control = Control();
        GameObject* runner = engine.Find("Runner");
        control->StartPlay();
        // StartPlay() alone leaves the runner standing; the held press makes it run.
        ScriptedPointer::Of(engine)->Press({100, 100});
        bool fell = false;
        for (int i = 0; i < 120 && !fell; ++i) {
            engine.Frame(1.0 / 60);
            fell = Limp();
        }
        EXPECT_EQ(fell, c.knockedDown);
        if (c.knockedDown) {
            // The runner's body touches the flame's near side at 3.5 before its own position gets
            // there.
            EXPECT_NEAR(control->lastPos.z, 3.3f, 0.4f) << "at the flame's edge";
        } else {
            EXPECT_GT(runner->transform().Position().z, 6.f) << "ran straight through";
            EXPECT_TRUE(control->Active());
        }
        // The engine carries over to the next case, which must not begin with the pointer already
        // down.
        ScriptedPointer::Of(engine)->Release();
    }
}

}  // namespace
