// A level played through the real frame loop, physics and scripted pointer input, on the shared
// test level (tests/fixtures/level): scene 0 holds the page controller and its pages, scenes 1 to 3
// are levels. Level1 is a long course with the light cycle at work (green 3 s, red 3 s, the last
// contestant of the roster picked at every red phase); Level2 a short course with a long green
// phase; Level3 the same with a clock of 2 seconds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/scene/SceneData.h"
#include "engine/store/Analytics.h"
#include "engine/ui/UI.h"
#include "game/contestants/Characters.h"
#include "game/contestants/CharactersManager.h"
#include "game/tween/ScaleAnimation.h"
#include "game/framework/data/Key.h"
#include "game/framework/menu/Page.h"
#include "game/framework/menu/PageController.h"
#include "game/level/GameController.h"
#include "game/level/Killer.h"
#include "game/level/LevelEnd.h"
#include "game/level/LevelManager.h"
#include "game/player/PlayerControlle.h"
#include "game/player/PlayerMovment.h"
#include "game/ragdoll/Regdolle.h"
#include "game/timers/Timer.h"

using namespace Platform;
using KestrelCore::Menu::Page;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;

namespace {

constexpr double kDt = 1.0 / 60.0;
// Events are seen at frame granularity; the light cycle counts frame time in single precision.
constexpr double kTol = 2.5 * kDt;

class LevelFlow : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        analyticsFile = std::filesystem::temp_directory_path() /
                        ("sg-levelflow-" + std::to_string(getpid()) + "-" + info->name() + ".jsonl");
        std::filesystem::remove(analyticsFile);
        engine.SetAnalytics(std::make_unique<Analytics>(analyticsFile));
        engine.SetSceneLibrary(SceneLibrary::Open(std::string(SG_TEST_ASSETS) + "/level"));
        engine.LoadSceneNow(0);
        Frames(30);  // the entry page plays its way on
    }
    void TearDown() override {
        std::filesystem::remove(analyticsFile);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Frame() {
        engine.Frame(kDt);
        for (GameObject* root : engine.Roots())
            if (root->CompareTag("bullet")) bulletsSeen.insert({root->GetId().index, root->GetId().generation});
    }
    // Runs frames until `done` holds (at most `seconds`); returns the game time it first held.
    template <class F>
    double RunUntil(F done, double seconds) {
        const int frames = static_cast<int>(std::ceil(seconds / kDt));
        for (int i = 0; i < frames; ++i) {
            Frame();
            if (done()) return Now();
        }
        ADD_FAILURE() << "condition not reached within " << seconds << " s";
        return -1.0;
    }
    double Now() const { return engine.Time().time; }

    ScriptedPointer& Pointer() { return *ScriptedPointer::Of(engine); }
    Vec2 CentreOf(const char* name) {
        GameObject* o = engine.Find(name);
        EXPECT_NE(o, nullptr) << name;
        return o ? o->GetComponent<RectTransform>()->ScreenRect().Center() : Vec2(0.f);
    }
    // Clicks a button of the level's overlay and runs until the click has been delivered.
    void Click(const char* name) {
        Pointer().Click(CentreOf(name));
        Frames(2);
    }
    // Loads a level scene and presses its play button; returns the game time at which the light
    // cycle became active (the frame's start: the cycle counts that frame's step).
    double Start(int scene) {
        engine.LoadSceneNow(scene);
        Frame();
        gc = GameController::instance.Get();
        EXPECT_NE(gc, nullptr);
        lm = gc->levelManger.Get();
        EXPECT_FALSE(lm->Active());
        Pointer().Click(CentreOf("PlayButton"));
        const double t = RunUntil([&] { return lm->Active(); }, 0.2);
        return t - kDt;
    }
    Page* PageOf(const char* name) { return engine.Find("Menu")->transform().Find(name)->gameObject().GetComponent<Page>(); }
    bool PageActive(const char* name) { return engine.Find("Menu")->transform().Find(name)->gameObject().ActiveSelf(); }
    PlayerControlle* Runner() { return gc->player.Get(); }
    // The runner is limp: its hip bone is under physics, no longer driven by the animation.
    bool Limp() {
        Rigidbody* hips = Runner()->regdolle->allBodies.size() > 1 ? Runner()->regdolle->allBodies[1].Get() : nullptr;
        return hips && !hips->IsKinematic();
    }
    std::vector<nlohmann::json> AnalyticsEvents() {
        std::vector<nlohmann::json> out;
        std::ifstream in(analyticsFile);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    Engine engine;
    LogCapture log;
    std::filesystem::path analyticsFile;
    std::set<std::pair<uint32_t, uint32_t>> bulletsSeen;
    GameController* gc = nullptr;
    LevelManager* lm = nullptr;
};

// The green/red timeline of one cycle, measured from the moment the cycle became active, with the
// contestants stopped at the red phase but for the picked one, which is limp, shot and out of the
// roster.
TEST_F(LevelFlow, LightCycleTimeline) {
    const double t0 = Start(1);
    const double g = lm->greenLightTime, r = lm->redLightTime;
    Transform* holder = lm->boardHolder.GetTransform();
    auto* roster = CharactersManager::instance.Get();
    ASSERT_NE(roster, nullptr);
    const std::vector<Characters*> before = roster->GetAllCharacters();
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(lm->text->text, "GREEN LIGHT");
    EXPECT_EQ(lm->board->color, Color(0, 1, 0, 1));

    const double flip = RunUntil([&] { return holder->LocalScale().x < 0.999f; }, g + 1);
    EXPECT_NEAR(flip - t0, g, kTol) << "the board flip starts when the green phase ends";
    EXPECT_EQ(lm->text->text, "GREEN LIGHT");
    EXPECT_TRUE(before.back()->Active()) << "contestants run through the flip";

    // The lamp turns red at the flip's turn, as the holder grows back; the words and the phase
    // switch when the flip ends.
    const double turn = RunUntil([&] { return lm->board->color == Color(1, 0, 0, 1); }, 1);
    EXPECT_NEAR(turn - t0, g + 0.2, kTol);
    EXPECT_LT(holder->LocalScale().x, 0.1f) << "shown red while the holder is at its smallest";
    EXPECT_EQ(lm->text->text, "GREEN LIGHT");
    EXPECT_TRUE(before.front()->Active()) << "contestants run on until the flip ends";
    const double red = RunUntil([&] { return lm->text->text == "RED LIGHT"; }, 1);
    EXPECT_NEAR(red - t0, g + 0.4, kTol);
    EXPECT_FALSE(before.front()->Active());
    EXPECT_NEAR(holder->LocalScale().x, 1.f, 1e-3f) << "the holder is back to its own scale";
    EXPECT_EQ(lm->light, LightState::Green) << "not watched yet";
    // k is always 2: the last contestant of the roster is picked, the others stop.
    for (size_t i = 0; i + 1 < before.size(); ++i) EXPECT_FALSE(before[i]->Active()) << i;
    EXPECT_TRUE(before.back()->dead);
    EXPECT_EQ(roster->GetAllCharacters().size(), 3u);
    EXPECT_EQ(bulletsSeen.size(), 1u) << "the picked contestant is shot";

    const double watched = RunUntil([&] { return lm->light == LightState::Red; }, 1.5);
    EXPECT_NEAR(watched - t0, g + 1.4, kTol);

    // The flip back to green keeps the lamp red to its end: the runner is watched until then.
    RunUntil([&] { return holder->LocalScale().x < 0.1f; }, r);
    Frames(3);
    EXPECT_EQ(lm->board->color, Color(1, 0, 0, 1));
    const double green = RunUntil([&] { return lm->text->text == "GREEN LIGHT"; }, r);
    EXPECT_NEAR(green - t0, g + r + 0.4, kTol);
    EXPECT_EQ(lm->light, LightState::Green);
    EXPECT_EQ(lm->board->color, Color(0, 1, 0, 1));
    for (Characters* c : roster->GetAllCharacters()) EXPECT_TRUE(c->Active()) << "the survivors run again";
    EXPECT_FALSE(Limp()) << "a runner that never moved is never caught";

    // The next cycle starts at 2g + r, and picks the new last contestant.
    const double second = RunUntil([&] { return before[2]->dead; }, g + 1);
    // Each phase starts counting in the frame after its flip began: a frame's lag per phase.
    EXPECT_NEAR(second - t0, 2 * g + r + 0.4, 2 * kTol);
    EXPECT_EQ(lm->text->text, "RED LIGHT");
    EXPECT_TRUE(before[2]->dead);
    EXPECT_EQ(roster->GetAllCharacters().size(), 2u);
}

// The cycle carries the time past a phase's end into the next phase: at 0.1 s frames the boards
// flip to red and back at the times they do at 1/60 s, a frame's length apart at most, also three
// cycles on (a cycle that dropped the rest of each frame would fall behind by up to a frame a
// phase).
TEST_F(LevelFlow, FlipTimesDoNotDependOnTheFrameLength) {
    std::vector<std::vector<double>> flips;
    for (double dt : {1.0 / 60.0, 0.1}) {
        SCOPED_TRACE(dt);
        const double t0 = Start(1);
        std::vector<double> at;
        std::string shown = lm->text->text;
        for (int i = 0; i < static_cast<int>(60.0 / dt) && at.size() < 6; ++i) {
            engine.Frame(dt);
            if (lm->text->text != shown) at.push_back(engine.Time().time - t0), shown = lm->text->text;
        }
        ASSERT_EQ(at.size(), 6u) << "three cycles";
        flips.push_back(at);
    }
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(flips[1][i], flips[0][i], 0.1 + kTol) << "flip " << i;
}

// A runner still running once the grace second is over is caught in the next physics step, made
// limp and shot once; the lose page replaces the play page two seconds later.
TEST_F(LevelFlow, RunnerMovingInRedIsCaughtShotOnceAndLoses) {
    Start(1);
    Pointer().Press(Vec2(270, 480));
    RunUntil([&] { return Runner()->IsMoving(); }, 0.2);
    RunUntil([&] { return lm->light == LightState::Red; }, 10);
    EXPECT_TRUE(Runner()->IsMoving()) << "still running when the watch begins";
    EXPECT_FALSE(Limp());
    const size_t bulletsBefore = bulletsSeen.size();

    Frame();  // the next physics step
    const double caught = Now();
    EXPECT_TRUE(Limp());
    EXPECT_FALSE(Runner()->IsMoving());
    EXPECT_FALSE(Runner()->Active());
    EXPECT_TRUE(PageActive("Play"));
    EXPECT_FALSE(PageActive("Lose"));

    // The rest of the red phase: no second catch, no second shot.
    RunUntil([&] { return lm->light == LightState::Green; }, 3);
    EXPECT_EQ(bulletsSeen.size(), bulletsBefore + 1) << "shot once";

    const double lose = RunUntil([&] { return PageActive("Lose"); }, 2);
    EXPECT_NEAR(lose - caught, 2.0, kTol);
    EXPECT_EQ(PageOf("Play")->targetState().value_or(""), "Off") << "the play page leaves as the lose page comes";
    RunUntil([&] { return !PageActive("Play"); }, 3);
    RunUntil([&] { return PageController::instance->PageIsOn(PageType::LosePage); }, 3);
    EXPECT_FALSE(PageController::instance->PageIsOn(PageType::WiningPage));
}

// The light changes only when a flip ends: a runner that sets off once the flip back to green has
// begun, while the board still turns, is caught.
TEST_F(LevelFlow, TheFlipBackToGreenIsStillWatched) {
    Start(1);
    Transform* holder = lm->boardHolder.GetTransform();
    RunUntil([&] { return lm->light == LightState::Red; }, 10);
    RunUntil([&] { return holder->LocalScale().x < 0.999f; }, lm->redLightTime);
    Pointer().Press(Vec2(270, 480));
    RunUntil([&] { return Limp(); }, 0.35);
    EXPECT_EQ(lm->text->text, "RED LIGHT") << "caught while the board still turns";
    EXPECT_EQ(lm->light, LightState::Red);
    RunUntil([&] { return lm->text->text == "GREEN LIGHT"; }, 0.5);
    EXPECT_TRUE(Limp());
}

// Letting go within the grace second: never caught, however long the red phase.
TEST_F(LevelFlow, RunnerStoppingWithinTheGraceIsNeverCaught) {
    Start(1);
    Pointer().Press(Vec2(270, 480));
    RunUntil([&] { return lm->text->text == "RED LIGHT"; }, 10);
    Frames(50);  // 0.83 s into the grace
    Pointer().Release();
    Frame();
    EXPECT_FALSE(Runner()->IsMoving());
    RunUntil([&] { return lm->text->text == "GREEN LIGHT"; }, 3);
    Frames(150);
    EXPECT_FALSE(Limp());
    EXPECT_TRUE(Runner()->Active());
    EXPECT_FALSE(PageActive("Lose"));
    // After the red phase the runner runs again.
    Pointer().Press(Vec2(270, 480));
    RunUntil([&] { return Runner()->IsMoving(); }, 0.2);
}

// Crossing the finish line: the runner stops, turns back up the course, dances, the camera widens
// to 75 degrees; the clock stops; one second later both counters advance and are stored; one more
// second and the win page replaces the play page.
TEST_F(LevelFlow, WinAtTheFinishLine) {
    Start(2);
    Timer* clock = gc->timer.Get();
    Camera* camera = Camera::Main();
    ASSERT_NE(camera, nullptr);
    GameObject* winEffect = engine.Find("Finish")->GetComponent<LevelEnd>()->winEffect.Get();
    EXPECT_FALSE(winEffect->ActiveSelf());
    Pointer().Press(Vec2(270, 480));
    PlayerMovment* movement = Runner()->playerMovement.Get();
    const double won = RunUntil([&] { return !movement->Enabled(); }, 5);
    EXPECT_TRUE(winEffect->ActiveSelf());
    EXPECT_FALSE(Runner()->IsMoving()) << "stops at once though the pointer is held";
    const double left = clock->countdownInternal;
    EXPECT_FALSE(engine.GetPrefs().HasKey(Key::NextLevel));

    RunUntil([&] { return engine.GetPrefs().HasKey(Key::NextLevel); }, 1.5);
    EXPECT_NEAR(Now() - won, 1.0, kTol);
    EXPECT_EQ(engine.GetPrefs().GetInt(Key::NextLevel), 2);
    EXPECT_EQ(engine.GetPrefs().GetInt(Key::LevelUI), 2);
    EXPECT_EQ(gc->NextLevel(), 2);
    const Vec3 facing = Runner()->transform().Forward();
    EXPECT_NEAR(facing.z, -1.f, 1e-2f) << "faces back up the course";
    EXPECT_NEAR(camera->fieldOfView, 75.f, 1e-3f);
    EXPECT_EQ(movement->animator->GetCurrentStateInfo(0).name, "Dance");
    EXPECT_FALSE(PageActive("Win"));

    const double winPage = RunUntil([&] { return PageActive("Win"); }, 1.5);
    EXPECT_NEAR(winPage - won, 2.0, kTol);
    EXPECT_EQ(clock->countdownInternal, left) << "the clock stopped at the win";
    RunUntil([&] { return PageController::instance->PageIsOn(PageType::WiningPage); }, 3);
    EXPECT_FALSE(PageActive("Play"));
}

// A runner out of play (shot, limp) that the finish line reaches does not win: nothing advances
// and the lose page follows as for any loss.
TEST_F(LevelFlow, AShotRunnerTouchingTheFinishDoesNotWin) {
    Start(2);
    gc->OnPlayerLose();
    Frames(5);
    ASSERT_TRUE(Limp());
    // The line comes to the runner: the trigger placed over it, seen by the physics steps.
    engine.Find("Finish")->transform().Position(Runner()->transform().Position());
    PlayerMovment* movement = Runner()->playerMovement.Get();
    GameObject* winEffect = engine.Find("Finish")->GetComponent<LevelEnd>()->winEffect.Get();
    RunUntil([&] { return PageActive("Lose"); }, 3);
    EXPECT_FALSE(winEffect->ActiveSelf());
    EXPECT_NE(movement->animator->GetCurrentStateInfo(0).name, "Dance");
    EXPECT_FALSE(engine.GetPrefs().HasKey(Key::NextLevel));
    EXPECT_FALSE(PageActive("Win"));
}

// Playing the build's levels in the order the counters give, winning each with the play page's skip
// button: the level to play wraps over the three levels, the shown number keeps counting, and
// every game-started event carries the scene index.
TEST_F(LevelFlow, CountersWrapOverTheBuildAndStartEventsCarryTheSceneIndex) {
    const int expectedNext[] = {2, 3, 1, 2, 3};
    int played = 1;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Start(played);
        Click("SkipButton");
        Frames(125);
        EXPECT_EQ(engine.GetPrefs().GetInt(Key::NextLevel, -1), expectedNext[round]);
        EXPECT_EQ(engine.GetPrefs().GetInt(Key::LevelUI, -1), round + 2);
        EXPECT_TRUE(PageActive("Win"));
        played = gc->NextLevel();
    }
    const std::vector<nlohmann::json> events = AnalyticsEvents();
    ASSERT_EQ(events.size(), 5u);
    const std::string levels[] = {"1", "2", "3", "1", "2"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(events[i]["event"], "game_started");
        EXPECT_EQ(events[i]["level"], levels[i]) << "the scene index, not the shown number";
    }
}

// The clock running out starts the loss, without a shot: the runner falls and the lose page comes
// two seconds later.
TEST_F(LevelFlow, ClockRunningOutLoses) {
    const double t0 = Start(3);
    const double over = RunUntil([&] { return log->Contains("Countdown has finished running..."); }, 3);
    EXPECT_NEAR(over - t0, 2.0, 3 * kTol);
    EXPECT_TRUE(Limp());
    EXPECT_FALSE(Runner()->Active());
    EXPECT_TRUE(gc->timer->gameObject().GetComponent<ScaleAnimation>()->Enabled()) << "the clock pulses";
    const double lose = RunUntil([&] { return PageActive("Lose"); }, 2.5);
    EXPECT_NEAR(lose - over, 2.0, kTol);
    EXPECT_TRUE(bulletsSeen.empty()) << "no shot at a loss on time";
    EXPECT_EQ(log->Count("Countdown has finished running..."), 1);
}

// The clock running out while the runner is down after an obstacle: the level is lost for good.
// The runner stays down (held pointer or not), so it never reaches the finish behind the hit and
// no win follows the lose page.
TEST_F(LevelFlow, TimeRunningOutWhileKnockedDownIsALossForGood) {
    Start(3);
    engine.Find("Obstacle")->transform().Position(Vec3(0.f, 0.5f, 2.f));
    Pointer().Press(Vec2(270, 480));
    RunUntil([&] { return Limp(); }, 1.5);
    RunUntil([&] { return log->Contains("Countdown has finished running..."); }, 2);
    RunUntil([&] { return PageActive("Lose"); }, 2.5);
    Frames(6 * 60);
    EXPECT_TRUE(Limp());
    EXPECT_FALSE(Runner()->Active());
    EXPECT_FALSE(Runner()->playerMovement->Active());
    EXPECT_TRUE(Runner()->playerMovement->Enabled()) << "it never reached the finish";
    EXPECT_FALSE(PageActive("Win"));
    EXPECT_FALSE(engine.GetPrefs().HasKey(Key::LevelUI));
}

// A shot the light cycle did not order (one meant for a contestant) that hits the runner still in
// play loses the level as a catch does; once lost, more bullets change nothing.
TEST_F(LevelFlow, AStrayBulletHittingTheRunnerInPlayLoses) {
    Start(2);
    Frames(30);
    lm->killer->Kill(&Runner()->transform());
    const double hit = RunUntil([&] { return Limp(); }, 2);
    EXPECT_FALSE(Runner()->Active());
    const double lose = RunUntil([&] { return PageActive("Lose"); }, 3);
    EXPECT_NEAR(lose - hit, 2.0, kTol);

    lm->killer->Kill(&Runner()->transform());
    Frames(4 * 60);
    EXPECT_TRUE(PageActive("Lose"));
    EXPECT_TRUE(Limp());
}

// The clock is not paused by a loss: running out after the runner was shot, it reports the loss
// again, and the lose page is asked for a second time two seconds later (it plays its way on again).
TEST_F(LevelFlow, TheClockRunningOutAfterTheRunnerWasShotLosesAgain) {
    const char* kLoseOn = "[Page]: Page [LosePage] finished transitioning to <color=#0f0>on</color>.";
    Start(1);
    Pointer().Press(Vec2(270, 480));
    const double caught = RunUntil([&] { return Limp(); }, 10);
    gc->timer->countdownInternal = 1.0;
    const double over = RunUntil([&] { return log->Contains("Countdown has finished running..."); }, 1.5);
    EXPECT_NEAR(over - caught, 1.0, kTol);
    EXPECT_TRUE(Limp());
    EXPECT_FALSE(Runner()->Active());
    RunUntil([&] { return log->Count(kLoseOn) == 1; }, 3);
    RunUntil([&] { return log->Count(kLoseOn) == 2; }, 3);
    EXPECT_GE(Now() - over, 2.0 - kTol);
    EXPECT_TRUE(PageActive("Lose"));
    EXPECT_FALSE(PageActive("Play"));
}

// A win within two seconds of a loss (the skip button) abandons the loss: the lose page never comes,
// the win page comes two seconds after the win.
TEST_F(LevelFlow, WinWithinTwoSecondsOfALossAbandonsIt) {
    Start(3);
    RunUntil([&] { return Limp(); }, 3);
    Frames(60);
    const double skip = Now();
    Click("SkipButton");
    const double winPage = RunUntil([&] { return PageActive("Win"); }, 3);
    EXPECT_NEAR(winPage - skip, 2.0, 3 * kTol);
    Frames(120);
    EXPECT_FALSE(PageActive("Lose"));
}

}  // namespace
