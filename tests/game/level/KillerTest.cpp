// The shooter and the finish line through the real frame loop: a shot turns a gun and flies a bullet
// copy to where the target stood, killing a contestant its way crosses, each shot draws its own
// gun, and only the player's runner lights the win effect.
#include <glm/geometric.hpp>

#include "game/contestants/ContestantFixture.h"
#include "game/level/Killer.h"
#include "game/level/LevelEnd.h"
#include "game/level/LevelManager.h"
#include "engine/render/Rendering.h"
#include "engine/ui/UI.h"

using namespace Platform;
using namespace ContestantTest;

namespace {

// The light cycle at z = 40 with the shooter, its board and text.
std::string Lights(float green, float red, float killDistance) {
    return R"({"name": "Lights", "position": [0, 0, 40], "components": [{"type": "LevelManager", "fields": {
               "killer": "Shooter", "greenLightTime": )" + std::to_string(green) + R"(, "redLightTime": )" + std::to_string(red) +
           R"(, "killDistance": )" + std::to_string(killDistance) + R"(,
               "text": "Lights/Board/Text", "board": "Lights/Board", "boardHolder": "Lights/Board"}}],
              "children": [{"name": "Board", "components": [{"type": "SpriteRenderer"}],
                            "children": [{"name": "Text", "components": [{"type": "WorldText"}]}]}]})";
}

class ShooterTest : public Course {
protected:
    GameObject* TheBullet() const {
        for (GameObject* root : engine.Roots())
            if (root->CompareTag("bullet")) return root;
        return nullptr;
    }
};

// One shot at a transform: the gun turns in 0.2 s to aim half a unit above the target, the bullet
// leaves from the gun at once with the identity rotation, reaches the target's position of the
// moment of firing after the flight time, does not follow a target that moves, and is gone 0.1 s
// after its flight.
TEST_F(ShooterTest, AShotTurnsAGunAndFliesABulletToWhereTheTargetStood) {
    Load({kFloor,
          R"({"name": "Shooter", "components": [{"type": "Killer", "fields": {"guns": ["Shooter/Gun"],
               "bullet": "templates/bullet.json", "bulletSpeed": 1}}],
              "children": [{"name": "Gun", "position": [4, 3, 20]}]})",
          R"({"name": "Post", "position": [0, 0, 2]})"});
    Frames(2);
    Killer& killer = *engine.Find("Shooter")->GetComponent<Killer>();
    Transform& gun = engine.Find("Gun")->transform();
    Transform& post = engine.Find("Post")->transform();
    const Vec3 target = post.Position();

    killer.Kill(&post);
    GameObject* bullet = TheBullet();
    ASSERT_NE(bullet, nullptr);
    EXPECT_NEAR(glm::distance(bullet->transform().Position(), gun.Position()), 0.f, 1e-4f);
    EXPECT_NEAR(glm::length(bullet->transform().Forward() - Vec3(0, 0, 1)), 0.f, 1e-5f);
    const ObjRef shot(bullet);

    post.Position(Vec3(5, 0, 2));  // moving away does not draw the bullet after it
    Seconds(0.25f);
    const Vec3 aim = glm::normalize(target + Vec3(0, 0.5f, 0) - gun.Position());
    EXPECT_NEAR(glm::dot(gun.Forward(), aim), 1.f, 1e-4f);
    ASSERT_TRUE(shot);
    // Half-way there and on the straight line to the old position.
    Seconds(0.25f);
    const Vec3 p = shot->transform().Position();
    const Vec3 line = glm::normalize(target - gun.Position());
    EXPECT_NEAR(glm::length(glm::cross(p - gun.Position(), line)), 0.f, 1e-3f);
    Seconds(0.52f);
    ASSERT_TRUE(shot);
    EXPECT_NEAR(glm::distance(shot->transform().Position(), target), 0.f, 1e-3f);
    Seconds(0.1f);
    EXPECT_FALSE(shot);
}

// The light cycle's red phases with the real roster and shooter: nothing happens before the flip
// ends at g + 0.4; then the last k - 1 of the roster go limp, leave it and are shot, the others stand;
// the survivors run again when green returns, and the next red phase takes the new last ones.
TEST_F(ShooterTest, AtEveryRedPhaseTheLastKMinusOneAreMadeLimpShotAndRemoved) {
    Load({ContestantTest::Roster(3, 4), kFloor, ContestantTest::Shooter(40, 0.5f),
          Lights(1, 2, 10),
          Contestant("A", -4, 0), Contestant("B", -2, 0), Contestant("C", 0, 0), Contestant("D", 2, 0), Contestant("E", 4, 0)});
    LevelManager& lights = *engine.Find("Lights")->GetComponent<LevelManager>();
    Frames(1);
    // What the game controller does when the level starts.
    lights.ActiveLevel(true);
    CharactersManager::instance->ActiveCharacters(true);

    Seconds(1.3f);
    EXPECT_EQ(RosterNames().size(), 5u);
    EXPECT_EQ(Bullets(), 0);
    Seconds(0.15f);  // the flip has ended: red
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"A", "B", "C"}));
    for (const char* n : {"D", "E"}) EXPECT_TRUE(Get(n).dead && Limp(Get(n))) << n;
    EXPECT_EQ(Bullets(), 2);
    for (const char* n : {"A", "B", "C"}) EXPECT_FALSE(Get(n).Active() || Limp(Get(n))) << n;
    const float cz = Get("C").transform().Position().z;

    Seconds(1.9f);  // 3.35: still red, everyone stands
    EXPECT_NEAR(Get("C").transform().Position().z, cz, 1e-3f);
    Seconds(0.1f);  // green again
    EXPECT_TRUE(Get("C").Active());
    Seconds(0.5f);
    EXPECT_GT(Get("C").transform().Position().z, cz + 1.f);
    EXPECT_FALSE(Get("D").Active());

    Seconds(0.55f);  // 4.5: the second red phase
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(Get("B").dead && Get("C").dead);
    EXPECT_FALSE(Get("A").Active());
}

// A red time under the second of grace: the flip that should end the red phase ends while the light
// is still green, so the phase switch, which follows the light and not the board, begins a second
// red phase at once, with a second pick.
TEST_F(ShooterTest, ARedTimeUnderOneSecondBeginsASecondRedPhaseWithASecondPick) {
    Load({ContestantTest::Roster(2, 3), kFloor, ContestantTest::Shooter(40, 0.5f), Lights(1, 0.5f, 10),
          Contestant("A", -4, 0), Contestant("B", -2, 0), Contestant("C", 0, 0), Contestant("D", 2, 0), Contestant("E", 4, 0)});
    LevelManager& lights = *engine.Find("Lights")->GetComponent<LevelManager>();
    Frames(1);
    lights.ActiveLevel(true);
    CharactersManager::instance->ActiveCharacters(true);

    Seconds(1.45f);  // the first flip ended at 1.4
    EXPECT_EQ(lights.text->text, "RED LIGHT");
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"A", "B", "C", "D"}));
    Seconds(0.5f);  // the next flip began at 1.5 and ended at 1.9, the light still green
    EXPECT_EQ(lights.light, LightState::Green);
    EXPECT_EQ(lights.text->text, "RED LIGHT");
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(Get("D").dead && Get("E").dead);
    EXPECT_EQ(Bullets(), 2);
}

// Time up: the cycle stops for good, the board turns yellow and reads "TIME UP", and the
// contestants farther from the light cycle than the kill distance are killed, and only those: one
// at exactly the distance survives.
TEST_F(ShooterTest, TimeUpKillsTheContestantsBeyondTheKillDistanceOnly) {
    Load({ContestantTest::Roster(1, 2), kFloor, ContestantTest::Shooter(40, 0.5f), Lights(1, 2, 10),
          Contestant("Near", -2, 35), Contestant("AtTheEdge", 0, 30), Contestant("Past", 2, 29), Contestant("Far", 4, 0)});
    LevelManager& lights = *engine.Find("Lights")->GetComponent<LevelManager>();
    Frames(1);
    lights.ActiveLevel(true);
    lights.TimeUp(nullptr);
    EXPECT_FALSE(lights.Active());
    EXPECT_EQ(lights.text->text, "TIME UP");
    EXPECT_EQ(lights.board->color, Color(1.f, 0.92156863f, 0.015686275f, 1.f));
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"Near", "AtTheEdge"}));
    EXPECT_TRUE(Get("Past").dead && Get("Far").dead);
    EXPECT_EQ(Bullets(), 2);
    Seconds(3.f);  // no flip follows
    EXPECT_EQ(lights.text->text, "TIME UP");
}

// Time up while a flip toward red is under way: the flip still ends and switches the phase once
// (the picked contestants are shot), but the board keeps reading "TIME UP" in yellow.
TEST_F(ShooterTest, TimeUpDuringAFlipStillSwitchesThePhaseAndKeepsTheBoardYellow) {
    Load({ContestantTest::Roster(2, 3), kFloor, ContestantTest::Shooter(40, 0.5f), Lights(1, 2, 100),
          Contestant("A", -2, 35), Contestant("B", 0, 34), Contestant("C", 2, 33)});
    LevelManager& lights = *engine.Find("Lights")->GetComponent<LevelManager>();
    Frames(1);
    lights.ActiveLevel(true);
    Seconds(1.1f);  // the flip toward red started at 1 s
    ASSERT_EQ(lights.text->text, "GREEN LIGHT");
    lights.TimeUp(nullptr);
    Seconds(0.5f);
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"A", "B"})) << "the flip switched to red";
    EXPECT_EQ(lights.text->text, "TIME UP");
    EXPECT_EQ(lights.board->color, Color(1.f, 0.92156863f, 0.015686275f, 1.f));
    Seconds(4.f);
    EXPECT_EQ(lights.text->text, "TIME UP");
}

// Several shots in one moment each draw their own gun.
TEST_F(ShooterTest, EveryShotDrawsItsOwnGun) {
    Load({kFloor, ContestantTest::Shooter(20, 0.5f), R"({"name": "Post", "position": [0, 0, 2]})"});
    Frames(2);
    Killer& killer = *engine.Find("Shooter")->GetComponent<Killer>();
    for (int i = 0; i < 12; ++i) killer.Kill(&engine.Find("Post")->transform());
    int left = 0, right = 0;
    for (GameObject* root : engine.Roots())
        if (root->CompareTag("bullet")) (root->transform().Position().x < 0 ? left : right)++;
    EXPECT_EQ(left + right, 12);
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    // Both guns were turned toward the post.
    Seconds(0.3f);
    for (const char* g : {"GunL", "GunR"}) {
        Transform& gun = engine.Find(g)->transform();
        const Vec3 aim = glm::normalize(Vec3(0, 0.5f, 2) - gun.Position());
        EXPECT_NEAR(glm::dot(gun.Forward(), aim), 1.f, 1e-4f) << g;
    }
}

// Killing a contestant makes it limp and takes it out of the roster at once, before the bullet is
// there; killing it again changes nothing but fires again.
TEST_F(ShooterTest, KillingAContestantMakesItLimpAtOnceThenShootsIt) {
    Load({ContestantTest::Roster(1, 2), kFloor, ContestantTest::Shooter(20, 0.5f), Contestant("A", 0, 0), Contestant("B", 3, 0)});
    Frames(2);
    Killer& killer = *engine.Find("Shooter")->GetComponent<Killer>();
    Characters& a = Get("A");
    killer.Kill(&a);
    EXPECT_TRUE(a.dead);
    EXPECT_TRUE(Limp(a));
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(Bullets(), 1);
    killer.Kill(&a);
    EXPECT_EQ(Bullets(), 2);
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"B"}));
    Seconds(0.7f);
    EXPECT_EQ(Bullets(), 0);
    EXPECT_FALSE(Get("B").dead);
}

// The finish line lights its effect for the runner tagged "Player" only, and leaves it on.
TEST_F(ShooterTest, OnlyThePlayerCrossingTheFinishLineShowsTheWinEffect) {
    Load({ContestantTest::Roster(1, 2), kFloor, Contestant("A", 0, 0),
          R"({"name": "Finish", "tag": "LevelEnd", "position": [0, 1, 3], "components": [
               {"type": "BoxCollider", "fields": {"size": [20, 2, 1], "isTrigger": true}},
               {"type": "LevelEnd", "fields": {"winEffect": "Finish/Confetti"}}],
              "children": [{"name": "Confetti", "active": false}]})",
          R"({"name": "Runner", "tag": "Player", "position": [6, 1, -3], "components": [
               {"type": "SphereCollider", "fields": {"radius": 0.4}},
               {"type": "Rigidbody", "fields": {"isKinematic": true}}]})"});
    GameObject* effect = engine.Find("Finish")->transform().Find("Confetti") ? &engine.Find("Finish")->transform().Find("Confetti")->gameObject() : nullptr;
    ASSERT_NE(effect, nullptr);
    CharactersManager::instance->ActiveCharacters(true);
    Seconds(1.5f);
    ASSERT_EQ(State(Get("A")), "Dance");
    EXPECT_FALSE(effect->ActiveSelf());

    Transform& runner = engine.Find("Runner")->transform();
    for (int i = 0; i < 60; ++i) {
        runner.Position(runner.Position() + Vec3(0, 0, 0.15f));
        Frames(1);
    }
    EXPECT_TRUE(effect->ActiveSelf());
    runner.Position(Vec3(6, 1, 10));
    Frames(10);
    EXPECT_TRUE(effect->ActiveSelf());
}

// A bullet that meets another contestant on its way kills that one too, however close to the edge
// it passes (0.23 from the axis of a capsule of radius 0.3, where the bullet flies more than a unit
// between two physics steps); one that passes clear leaves it standing.
TEST_F(ShooterTest, ABulletKillsAContestantItsWayCrossesAndOnlyThat) {
    struct Case {
        float offset;
        bool killed;
    };
    for (const Case c : {Case{0.23f, true}, Case{0.45f, false}}) {
        SCOPED_TRACE("passing " + std::to_string(c.offset) + " from its axis");
        Load({kFloor, Roster(1, 2),
              R"({"name": "Shooter", "components": [{"type": "Killer", "fields": {"guns": ["Shooter/Gun"],
                   "bullet": "templates/bullet.json", "bulletSpeed": 0.5}}],
                  "children": [{"name": "Gun", "position": [0, 1, 24.8]}]})",
              R"({"name": "Post", "position": [0, 1, 0.8]})", Contestant("InTheWay", c.offset, 18.f)});
        Frames(2);
        Characters& inTheWay = Get("InTheWay");
        ASSERT_FALSE(Limp(inTheWay));
        engine.Find("Shooter")->GetComponent<Killer>()->Kill(&engine.Find("Post")->transform());
        ASSERT_EQ(Bullets(), 1);
        Seconds(0.5f);
        EXPECT_EQ(Limp(inTheWay), c.killed);
        EXPECT_EQ(RosterNames().empty(), c.killed) << "a contestant killed leaves the roster";
        EXPECT_EQ(Bullets(), c.killed ? 0 : 1) << "the bullet stops at what it kills";
    }
}

}  // namespace
