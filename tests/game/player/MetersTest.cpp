// The energy meter and the run-progress bar through the frame loop: the meter's steps, its report
// at 0.9, its log line and its drain; the progress bar following the real runner (found by its
// player controller) along a bent chain of waypoints, on foot and placed by hand, past the finish,
// and with a chain too short to measure.
#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/UI.h"
#include "game/player/PlayerProgress.h"
#include "game/player/SpeedController.h"
#include "tests/game/player/RunnerScene.h"

using namespace Platform;

namespace {

// The shortest text that reads back to the same float.
std::string Num(float v) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string Meter(const std::string& name, float energyCount) {
    return R"({"name":")" + name + R"(","components":[{"type":"SpeedController","fields":{"energyCount":)" + Num(energyCount) +
           R"(,"speedFill":"Canvas/Fill"}}]})";
}

// The progress bar over the waypoints at `points` (named P0, P1, ...).
std::vector<std::string> Progress(const std::vector<Vec3>& points) {
    std::vector<std::string> out;
    std::string refs;
    for (size_t i = 0; i < points.size(); ++i) {
        const std::string name = "P" + std::to_string(i);
        out.push_back(R"({"name":")" + name + R"(","position":[)" + Num(points[i].x) + "," + Num(points[i].y) + "," +
                      Num(points[i].z) + "]}");
        refs += (i ? ",\"" : "\"") + name + "\"";
    }
    out.push_back(R"({"name":"Progress","components":[{"type":"PlayerProgress","fields":{"progressBar":"Canvas/Bar","progressPoint":[)" +
                  refs + "]}}]}");
    return out;
}

class MetersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
    }

    // A ground, a canvas with a meter fill and a progress bar (both authored at 0.6), then the
    // given objects, then the runner at the origin facing +z.
    void Load(const std::vector<std::string>& objects) {
        auto files = runner_test::CharacterFiles();
        files["scenes/build.json"] = R"({"scenes":["Course"]})";
        std::string scene = R"({"objects":[
            {"name":"Ground","position":[0,-0.5,40],"components":[{"type":"BoxCollider","fields":{"size":[40,1,200]}}]},
            {"name":"Canvas","components":[{"type":"Canvas"}],"children":[
                {"name":"Fill","components":[{"type":"RectTransform"},{"type":"Image","fields":{"type":"Filled","fillAmount":0.6}}]},
                {"name":"Bar","components":[{"type":"RectTransform"},{"type":"Image","fields":{"type":"Filled","fillAmount":0.6}}]}]})";
        for (const auto& o : objects) scene += "," + o;
        scene += R"(,{"name":"Runner","template":"templates/character.json","position":[0,0,0]}]})";
        files["scenes/Course.json"] = scene;
        engine.SetSceneLibrary(SceneLibrary::FromFiles(files));
        engine.LoadSceneNow(0);
        runner = engine.Find("Runner");
        fill = engine.Find("Fill")->GetComponent<Image>();
        bar = engine.Find("Bar")->GetComponent<Image>();
        ASSERT_TRUE(runner && fill && bar);
        Frame();
    }

    void Frame() { engine.Frame(1.0 / 60.0); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Stands the runner at `p` and lets two frames pass (the bar settles one frame after a switch).
    void Place(Vec3 p, int frames = 2) {
        runner->transform().Position(p);
        Frames(frames);
    }

    Engine engine;
    LogCapture log;
    GameObject* runner = nullptr;
    Image* fill = nullptr;
    Image* bar = nullptr;
};

TEST_F(MetersTest, MeterStepsReportAtNineTenthsAndLogEachLevel) {
    struct Case {
        float energyCount;
        int stepsToFull;
    };
    // Nine single-precision tenths sum to 0.9000001, already full; a step of exactly 0.9 is full too.
    for (const Case& c : {Case{4, 4}, Case{10, 9}, Case{3, 3}, Case{1.1111112f, 1}}) {
        SCOPED_TRACE(c.energyCount);
        Load({Meter("Meter", c.energyCount)});
        SpeedController& meter = *SpeedController::instance;
        log->lines.clear();
        float expected = 0.f;
        for (int i = 1; i <= c.stepsToFull; ++i) {
            expected += 1.f / c.energyCount;
            const bool full = meter.Fill();
            EXPECT_EQ(full, i == c.stepsToFull) << "step " << i;
            EXPECT_FLOAT_EQ(meter.speed, full ? 0.f : expected) << "step " << i;
            // The line holds the level this step reached, before the reset.
            ASSERT_EQ(log->lines.size(), static_cast<size_t>(i));
            EXPECT_EQ(log->lines.back().level, LogLevel::Info);
            EXPECT_EQ(std::stof(log->lines.back().text), expected);
        }
        // After a report the meter starts over.
        EXPECT_EQ(meter.Fill(), c.stepsToFull == 1);
        EXPECT_FLOAT_EQ(meter.speed, c.stepsToFull == 1 ? 0.f : 1.f / c.energyCount);
    }
}

TEST_F(MetersTest, MeterBarRisesQuicklyAndDrainsSlowlyAfterTheReport) {
    Load({Meter("Meter", 4)});
    SpeedController& meter = *SpeedController::instance;
    EXPECT_FLOAT_EQ(fill->FillAmount(), 0.6f) << "untouched until the first step";

    meter.Fill();
    Frames(6);
    // From the authored 0.6 down to the first step's 0.25 over 0.2 s.
    EXPECT_GT(fill->FillAmount(), 0.25f + 0.01f);
    EXPECT_LT(fill->FillAmount(), 0.6f - 0.01f);
    Frames(6);
    EXPECT_FLOAT_EQ(fill->FillAmount(), 0.25f);
    meter.Fill();
    meter.Fill();
    Frames(12);
    EXPECT_FLOAT_EQ(fill->FillAmount(), 0.75f);

    // The report: the drain, started last, wins over the rise toward the full level.
    // (Only in the first frame does the rise move the bar, a little, before the drain takes over.)
    ASSERT_TRUE(meter.Fill());
    Frame();
    float previous = fill->FillAmount();
    float highest = previous;
    for (int i = 1; i < 150; ++i) {
        Frame();
        highest = std::max(highest, fill->FillAmount());
        EXPECT_LT(fill->FillAmount(), previous) << "frame " << i;
        previous = fill->FillAmount();
    }
    EXPECT_LT(highest, 0.8f) << "the bar never shows full";
    EXPECT_GT(fill->FillAmount(), 0.1f) << "halfway through a 5 s drain";
    EXPECT_LT(fill->FillAmount(), 0.6f);
    Frames(150);
    EXPECT_FLOAT_EQ(fill->FillAmount(), 0.f);
}

TEST_F(MetersTest, MeterKeepsTheFirstInstanceAndTheNextSceneTakesTheSlot) {
    Load({Meter("First", 4), Meter("Second", 10)});
    SpeedController* first = engine.Find("First")->GetComponent<SpeedController>();
    EXPECT_EQ(SpeedController::instance.Get(), first);

    // A scene load destroys the old meter: the new scene's first meter takes the empty slot.
    Load({Meter("Again", 2)});
    EXPECT_EQ(SpeedController::instance.Get(), engine.Find("Again")->GetComponent<SpeedController>());
    EXPECT_FLOAT_EQ(SpeedController::instance->energyCount, 2.f);
}

TEST_F(MetersTest, ProgressFollowsTheRunnerAlongABentChain) {
    // Segments of 10 and 10 (the second bends to +x): 20 in all. A decoy tagged "Player" without a
    // player controller stands first in the scene, far up the course.
    std::vector<std::string> objects = {R"({"name":"Decoy","tag":"Player","position":[0,0,15]})"};
    for (auto& o : Progress({{0, 0, 0}, {0, 0, 10}, {6, 0, 18}})) objects.push_back(o);
    Load(objects);
    PlayerProgress& progress = *engine.Find("Progress")->GetComponent<PlayerProgress>();
    EXPECT_FLOAT_EQ(progress.levelDistance, 20.f);
    EXPECT_EQ(progress.player.Get(), runner) << "found by its player controller";
    EXPECT_FLOAT_EQ(progress.nextLastPointDis, 10.f);

    EXPECT_NEAR(bar->FillAmount(), 0.f, 1e-3f) << "on the first waypoint: empty";

    struct Step {
        Vec3 at;
        float fill;
        int counter;
    };
    const Step steps[] = {
        {{3, 0, 0}, 0.15f, 0},   // sideways counts as progress: only the distance from the waypoint matters
        {{0, 0, 5}, 0.25f, 0},
        {{0, 0, 9.5f}, 0.525f, 1},  // within 1 of the segment's length: on to the next segment
        {{0, 0, 10}, 0.5f, 1},      // on waypoint 1, with the first segment behind
        {{3, 0, 14}, 0.75f, 1},  // 5 from P1 in a straight line
        {{6, 0, 18}, 1.f, 2},    // the finish
    };
    for (const Step& s : steps) {
        if (s.counter == 1 && progress.counter == 0) {
            // The frame of the switch still adds the distance from P0 to the completed segment.
            Place(s.at, 1);
            EXPECT_NEAR(bar->FillAmount(), (10.f + 9.5f) / 20.f, 2e-3f);
        }
        Place(s.at);
        EXPECT_NEAR(bar->FillAmount(), s.fill, 2e-3f) << s.at.z;
        EXPECT_EQ(progress.counter, s.counter) << s.at.z;
    }
    EXPECT_FLOAT_EQ(progress.distance, 20.f);

    // Past the finish the chain has no segment left: the last one's length stays, the counter moves
    // off the end, the runner's distance is no longer measured, and the bar stays full.
    Place({6, 0, 27.5f});
    EXPECT_GE(progress.counter, 3);
    EXPECT_FLOAT_EQ(progress.nextLastPointDis, 10.f);
    const float frozen = progress.lastPointDis;
    Place({0, 0, 0});
    Frames(60);
    EXPECT_FLOAT_EQ(progress.lastPointDis, frozen);
    EXPECT_FLOAT_EQ(progress.nextLastPointDis, 10.f);
    EXPECT_FLOAT_EQ(bar->FillAmount(), 1.f);
}

TEST_F(MetersTest, ProgressGrowsWithTheRunnerRunningUpTheCourse) {
    Load(Progress({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {0, 0, 30}}));
    runner->GetComponent<PlayerControlle>()->StartPlay();
    ScriptedPointer::Of(engine)->Press({100, 100});
    PlayerProgress& progress = *engine.Find("Progress")->GetComponent<PlayerProgress>();

    int checked = 0;
    for (int i = 0; i < 600 && runner->transform().Position().z < 29.5f; ++i) {
        Frame();
        const float z = runner->transform().Position().z;
        // Away from the switches the bar shows the distance run over the course's length.
        const float intoSegment = z - 10.f * progress.counter;
        if (intoSegment > 0.5f && intoSegment < 8.5f) {
            ASSERT_NEAR(bar->FillAmount(), z / 30.f, 0.01f) << "z " << z;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
    EXPECT_EQ(progress.counter, 3);
    Frame();
    EXPECT_FLOAT_EQ(bar->FillAmount(), 1.f);
}

TEST_F(MetersTest, AChainTooShortToMeasureLeavesTheAuthoredFill) {
    for (const std::vector<Vec3>& chain : {std::vector<Vec3>{}, std::vector<Vec3>{{0, 0, 10}}}) {
        SCOPED_TRACE(chain.size());
        Load(Progress(chain));
        EXPECT_FLOAT_EQ(engine.Find("Progress")->GetComponent<PlayerProgress>()->levelDistance, 0.f);
        Place({0, 0, 5});
        EXPECT_FLOAT_EQ(bar->FillAmount(), 0.6f);
    }
}

}  // namespace
