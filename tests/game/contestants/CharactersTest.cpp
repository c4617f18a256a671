// The contestants and their roster through the real frame loop with physics: collection and
// numbering, running, the red-phase pick, deaths by bullet, obstacle knock-downs and the finish.
#include "game/contestants/ContestantFixture.h"
#include "game/level/Killer.h"

using namespace Platform;
using namespace ContestantTest;

namespace {

class Roster : public Course {};

// Numbers follow the engine's hierarchy order over the whole scene, with the roster's own root placed
// before the contestants; inactive contestants are not collected.
TEST_F(Roster, CollectsEveryLiveContestantInHierarchyOrderAndNumbersThemFromTwo) {
    Load({ContestantTest::Roster(1, 2), kFloor, Contestant("A", 0, 0),
          R"({"name": "Group", "children": [)" + Contestant("B", 2, 0) + "," +
              Contestant("Off", 4, 0, R"(, "active": false)") + "," + Contestant("C", 6, 0) + "]}",
          Contestant("D", 8, 0)});

    ASSERT_TRUE(CharactersManager::instance);
    EXPECT_EQ(&CharactersManager::instance->gameObject(), engine.Find("Roster"));
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(Number(Get("A")), "2");
    EXPECT_EQ(Number(Get("B")), "3");
    EXPECT_EQ(Number(Get("C")), "4");
    EXPECT_EQ(Number(Get("D")), "5");
    EXPECT_EQ(Get("D").parent.Get(), CharactersManager::instance.Get());
    // The copy is an independent array.
    auto copy = CharactersManager::instance->GetCharacters();
    CharactersManager::instance->RemoveCharcter(copy[1]);
    EXPECT_EQ(copy.size(), 4u);
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"A", "C", "D"}));
}

// Each contestant runs along its own forward at its own speed, drawn once within the bounds, and
// nothing moves before the level starts or after the roster halts it.
TEST_F(Roster, RunsAlongItsForwardAtItsDrawnSpeedOnlyWhileActive) {
    Load({ContestantTest::Roster(1, 2), kFloor, Contestant("A", 0, 0), Contestant("B", 3, 0, R"(, "rotation": [0, 90, 0])")});
    Frames(30);
    Characters& a = Get("A");
    Characters& b = Get("B");
    EXPECT_NEAR(a.transform().Position().z, 0.f, 1e-3f);
    EXPECT_GE(a.speed, 3.f);
    EXPECT_LE(a.speed, 5.f);
    EXPECT_NE(a.speed, b.speed);

    CharactersManager::instance->ActiveCharacters(true);
    const Vec3 a0 = a.transform().Position(), b0 = b.transform().Position();
    Frames(60);
    EXPECT_NEAR(a.transform().Position().z - a0.z, a.speed, 0.05f);
    EXPECT_NEAR(a.transform().Position().x, a0.x, 0.02f);
    EXPECT_NEAR(b.transform().Position().x - b0.x, b.speed, 0.05f);
    EXPECT_EQ(State(a), "Run");
    EXPECT_FLOAT_EQ(a.animator->speed, 1.f);

    CharactersManager::instance->ActiveCharacters(false);
    const Vec3 a1 = a.transform().Position();
    Frames(30);
    EXPECT_NEAR(glm::distance(a.transform().Position(), a1), 0.f, 0.01f);
    EXPECT_FLOAT_EQ(a.animator->speed, 0.f);
}

// The pick at a red phase: k from [min, max), the last k - 1 of the roster in roster order; the
// others are halted, the picked keep running with a slowed animation until they are shot.
TEST_F(Roster, StopPicksTheLastKMinusOneAndHaltsTheRest) {
    struct Case {
        int minDead, maxDead, size;
        int picked;
    };
    for (Case c : {Case{1, 2, 5, 0}, Case{3, 4, 10, 2}, Case{2, 3, 4, 1}, Case{7, 8, 4, 4}, Case{3, 4, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "k=" << c.minDead << " n=" << c.size);
        Engine fresh;
        std::vector<std::string> objs{ContestantTest::Roster(c.minDead, c.maxDead), kFloor};
        for (int i = 0; i < c.size; ++i) objs.push_back(Contestant("C" + std::to_string(i), 2.f * i, 0));
        {
            // Each case on an engine of its own.
            auto files = FixtureFiles();
            std::string scene = R"({"objects": [)";
            for (size_t i = 0; i < objs.size(); ++i) scene += (i ? "," : "") + objs[i];
            files["scenes/build.json"] = R"({"scenes": ["Course"]})";
            files["scenes/Course.json"] = scene + "]}";
            fresh.SetSceneLibrary(SceneLibrary::FromFiles(files));
            fresh.LoadSceneNow(0);
        }
        fresh.Frame(1.0 / 60);
        CharactersManager& roster = *CharactersManager::instance;
        roster.ActiveCharacters(true);
        fresh.Frame(1.0 / 60);
        const auto all = roster.GetAllCharacters();
        const auto picked = roster.StopCharacers();
        ASSERT_EQ(static_cast<int>(picked.size()), c.picked);
        for (int i = 0; i < c.size; ++i) {
            const bool isPicked = i >= c.size - c.picked;
            if (isPicked) {
                EXPECT_EQ(picked[i - (c.size - c.picked)], all[i]);
            }
            EXPECT_EQ(all[i]->Active(), isPicked) << i;
            if (isPicked) {
                EXPECT_GE(all[i]->animator->speed, 0.4f);
                EXPECT_LE(all[i]->animator->speed, 1.f);
            } else {
                EXPECT_FLOAT_EQ(all[i]->animator->speed, 0.f);
            }
        }
        // Picking changes nobody's place: the roster loses contestants only when they die.
        EXPECT_EQ(static_cast<int>(roster.GetAllCharacters().size()), c.size);
    }
}

// Red phases as the light cycle runs them: the picked are made limp, shot and leave the roster, and
// the next red phase picks from the new end of the roster.
TEST_F(Roster, EachRedPhaseShootsTheNewLastOnesOfTheRoster) {
    Load({ContestantTest::Roster(3, 4), kFloor, Shooter(20, 0.5f), Contestant("A", -3, 0), Contestant("B", -1.5f, 0),
          Contestant("C", 0, 0), Contestant("D", 1.5f, 0), Contestant("E", 3, 0)});
    Killer& killer = *engine.Find("Shooter")->GetComponent<Killer>();
    CharactersManager& roster = *CharactersManager::instance;
    roster.ActiveCharacters(true);
    Frames(30);

    auto redPhase = [&] {
        for (Characters* c : roster.StopCharacers()) killer.Kill(c);
    };
    redPhase();
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(Get("D").dead && Limp(Get("D")) && !Get("D").Active());
    EXPECT_TRUE(Get("E").dead && Limp(Get("E")));
    EXPECT_FALSE(Limp(Get("C")));
    EXPECT_EQ(Bullets(), 2);
    Seconds(0.7f);
    EXPECT_EQ(Bullets(), 0);

    roster.ActiveCharacters(true);
    Frames(30);
    redPhase();
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(Get("B").dead && Get("C").dead);
    EXPECT_FALSE(Get("A").dead);
    // The dead stay dead and keep their place on the course.
    roster.ActiveCharacters(true);
    const Vec3 d = Get("D").transform().Position();
    Frames(30);
    EXPECT_FALSE(Get("D").Active());
    EXPECT_NEAR(Get("D").transform().Position().z, d.z, 1e-3f);
}

// A bullet fired at one contestant that meets another on its way kills that one and is destroyed
// there, before the end of its flight.
TEST_F(Roster, ABulletMeetingAContestantOnItsWayKillsItAndIsDestroyed) {
    Load({ContestantTest::Roster(1, 2), kFloor,
          R"({"name": "Shooter", "components": [{"type": "Killer", "fields": {"guns": ["Shooter/Gun"],
               "bullet": "templates/bullet.json", "bulletSpeed": 2}}],
              "children": [{"name": "Gun", "position": [0, 1, 20]}]})",
          Contestant("Target", 0, 0), Contestant("InTheWay", 0, 10), Contestant("Aside", 3, 10)});
    Frames(5);
    Killer& killer = *engine.Find("Shooter")->GetComponent<Killer>();
    killer.Kill(&Get("Target"));
    ASSERT_EQ(Bullets(), 1);
    EXPECT_TRUE(Get("Target").dead);

    int frames = 0;
    while (Bullets() > 0 && frames < 120) {
        Frames(1);
        ++frames;
    }
    // On its way: well before the end of the two-second flight.
    EXPECT_LT(frames, 90);
    EXPECT_TRUE(Get("InTheWay").dead);
    EXPECT_TRUE(Limp(Get("InTheWay")));
    EXPECT_FALSE(Get("Aside").dead);
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"Aside"}));
}

// An obstacle knocks a running contestant down for a second; it then stands 15 units back along
// -z, facing +z, animation running, but waits for the next green phase in the roster.
TEST_F(Roster, AnObstacleKnocksDownForASecondAndStandsUpFifteenUnitsBack) {
    for (bool trigger : {false, true}) {
        SCOPED_TRACE(trigger ? "trigger" : "solid");
        Engine fresh;
        auto files = FixtureFiles();
        files["scenes/build.json"] = R"({"scenes": ["Course"]})";
        files["scenes/Course.json"] = std::string(R"({"objects": [)") + ContestantTest::Roster(1, 2) + "," + kFloor + "," +
                                      Contestant("A", 0, 0, R"(, "rotation": [0, 20, 0])") + "," +
                                      R"({"name": "Wall", "tag": "obstacle", "position": [0, 1, 4], "components": [
                                          {"type": "BoxCollider", "fields": {"size": [40, 2, 0.5], "isTrigger": )" +
                                      (trigger ? "true" : "false") + "}}]}]}";
        fresh.SetSceneLibrary(SceneLibrary::FromFiles(files));
        fresh.LoadSceneNow(0);
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) fresh.Frame(1.0 / 60);
        };
        Characters& a = *fresh.Find("A")->GetComponent<Characters>();
        frames(1);
        CharactersManager::instance->ActiveCharacters(true);
        int f = 0;
        while (!Limp(a) && f < 180) {
            frames(1);
            ++f;
        }
        ASSERT_TRUE(Limp(a));
        EXPECT_FALSE(a.Active());
        const Vec3 hit = a.lastPos;
        EXPECT_GT(hit.z, 2.5f);
        frames(55);
        EXPECT_TRUE(Limp(a));
        frames(10);
        EXPECT_FALSE(Limp(a));
        EXPECT_FALSE(a.dead);
        EXPECT_NEAR(a.transform().Position().x, hit.x, 0.05f);
        EXPECT_NEAR(a.transform().Position().z, hit.z - 15.f, 0.05f);
        EXPECT_NEAR(glm::length(a.transform().Forward() - Vec3(0, 0, 1)), 0.f, 1e-3f);
        EXPECT_FLOAT_EQ(a.animator->speed, 1.f);
        EXPECT_FALSE(a.Active());
        ASSERT_EQ(CharactersManager::instance->GetAllCharacters().size(), 1u);
        // Standing still until the next green phase, then running straight up the course.
        const Vec3 stood = a.transform().Position();
        frames(30);
        EXPECT_NEAR(glm::distance(a.transform().Position(), stood), 0.f, 0.02f);
        CharactersManager::instance->ActiveCharacters(true);
        frames(30);
        EXPECT_GT(a.transform().Position().z, stood.z + 1.f);
        EXPECT_NEAR(a.transform().Position().x, stood.x, 0.02f);
    }
}

// Killed while knocked down: it never stands up again.
TEST_F(Roster, AContestantKilledWhileKnockedDownIsNotReset) {
    Load({ContestantTest::Roster(1, 2), kFloor, Shooter(20, 0.3f), Contestant("A", 0, 0),
          R"({"name": "Wall", "tag": "obstacle", "position": [0, 1, 2], "components": [{"type": "BoxCollider", "fields": {"size": [10, 2, 0.5]}}]})"});
    Characters& a = Get("A");
    Frames(1);
    CharactersManager::instance->ActiveCharacters(true);
    int f = 0;
    while (!Limp(a) && f < 120) {
        Frames(1);
        ++f;
    }
    ASSERT_TRUE(Limp(a));
    const Vec3 down = a.transform().Position();
    engine.Find("Shooter")->GetComponent<Killer>()->Kill(&a);
    Seconds(1.5f);
    EXPECT_TRUE(a.dead);
    EXPECT_TRUE(Limp(a));
    EXPECT_NEAR(a.transform().Position().z, down.z, 1e-3f);
    EXPECT_TRUE(CharactersManager::instance->GetAllCharacters().empty());
}

// The finish: the contestant dances, leaves the roster and is never stopped, picked or shot again.
TEST_F(Roster, AtTheFinishLineItDancesAndLeavesTheRoster) {
    Load({ContestantTest::Roster(3, 4), kFloor, Contestant("A", 0, 0), Contestant("B", 2, -14),
          R"({"name": "Finish", "tag": "LevelEnd", "position": [0, 1, 3], "components": [
               {"type": "BoxCollider", "fields": {"size": [20, 2, 1], "isTrigger": true}}]})"});
    CharactersManager::instance->ActiveCharacters(true);
    Seconds(1.5f);
    Characters& a = Get("A");
    EXPECT_FALSE(a.Active());
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"B"}));
    Frames(20);
    EXPECT_EQ(State(a), "Dance");
    const Vec3 at = a.transform().Position();
    // k = 3 with one left in the roster picks it, never the finished one.
    auto picked = CharactersManager::instance->StopCharacers();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], &Get("B"));
    CharactersManager::instance->ActiveCharacters(true);
    Frames(30);
    EXPECT_FALSE(a.Active());
    EXPECT_NEAR(glm::distance(a.transform().Position(), at), 0.f, 0.01f);
}

}  // namespace
