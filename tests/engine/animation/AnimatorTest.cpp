// Animation state machines through the real frame loop: triggers and the transitions they take,
// normalized time, bone and property poses, disabling, and refusal of bad controller files.
#include <gtest/gtest.h>

#include <limits>

#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"

using namespace Platform;

namespace {

constexpr double kFrame = 1.0 / 60.0;

const char* kRunnerController = R"({
  "parameters": [{"name": "Run", "type": "bool"}, {"name": "Trip", "type": "trigger"},
                 {"name": "Dance", "type": "trigger"}],
  "states": [
    {"name": "Idle", "clip": "animation/idle.clip.json", "loop": true,
     "transitions": [{"to": "Run", "conditions": [{"param": "Run", "value": true}]}]},
    {"name": "Run", "clip": "animation/run.clip.json", "loop": true,
     "transitions": [{"to": "Idle", "conditions": [{"param": "Run", "value": false}], "blend": 0.2},
                     {"to": "Trip", "conditions": [{"param": "Trip"}]}]},
    {"name": "Trip", "clip": {"length": 1, "curves": [{"path": "Hips", "property": "localPosition.y", "keys": [[0, 1], [1, 0]]}]},
     "transitions": [{"to": "Run", "exitTime": 1}]},
    {"name": "Dance", "loop": true}
  ],
  "anyState": [{"to": "Dance", "conditions": [{"param": "Dance"}]}]
})";

// A leg swinging 0 -> 20 -> 0 degrees about x over a second; a run swing of 0.5 s.
const char* kIdleClip = R"({"length": 1, "curves": [
  {"path": "Hips/Leg", "property": "localRotation", "keys": [[0, 0,0,0], [0.5, 20,0,0], [1, 0,0,0]]}]})";
const char* kRunClip = R"({"curves": [
  {"path": "Hips/Leg", "property": "localRotation", "keys": [[0, -30,0,0], [0.25, 30,0,0], [0.5, -30,0,0]]}]})";

const char* kPageController = R"({
  "parameters": [{"name": "on", "type": "bool", "default": false}],
  "defaultState": "Off",
  "states": [
    {"name": "Off", "clip": {"curves": [{"path": "", "property": "alpha", "keys": [[0, 1], [0.5, 0]]}]},
     "transitions": [{"to": "On", "conditions": [{"param": "on", "value": true}]}]},
    {"name": "On", "clip": {"curves": [{"path": "", "property": "alpha", "keys": [[0, 0], [0.5, 1]]}]},
     "transitions": [{"to": "Off", "conditions": [{"param": "on", "value": false}]}]}
  ]
})";

// A UI element stand-in offering its alpha to clips.
struct Fader : Component, AnimatedProperties {
    float alpha = 0.3f;
    int FindAnimatedFloat(std::string_view name) const override { return name == "alpha" ? 0 : -1; }
    float GetAnimatedFloat(int) const override { return alpha; }
    void SetAnimatedFloat(int, float v) override { alpha = v; }
};

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
        Load({});
    }
    // The runner scene, with extra or replaced files.
    void Load(std::map<std::string, std::string> extra) {
        std::map<std::string, std::string> files = {
            {"scenes/build.json", R"({"scenes":["Test"]})"},
            {"scenes/Test.json", R"({"objects":[{"name":"Runner",
                "components":[{"type":"Animator","fields":{"controller":"animation/runner.controller.json"}}],
                "children":[{"name":"Hips","position":[0,1,0],"children":[{"name":"Leg"}]}]}]})"},
            {"animation/runner.controller.json", kRunnerController},
            {"animation/idle.clip.json", kIdleClip},
            {"animation/run.clip.json", kRunClip},
            {"animation/page.controller.json", kPageController},
        };
        for (auto& [k, v] : extra) files[k] = v;
        engine.SetSceneLibrary(SceneLibrary::FromFiles(files));
        engine.LoadSceneNow(0);
        runner = engine.Find("Runner")->GetComponent<Animator>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kFrame);
    }
    std::string State() const { return runner->GetCurrentStateInfo(0).name; }
    float LegAngle() const { return Math::ToEuler(engine.Find("Runner")->transform().Find("Hips/Leg")->LocalRotation()).x; }

    Engine engine;
    Animator* runner = nullptr;
};

TEST_F(AnimatorTest, TriggerTakesExactlyOneTransition) {
    runner->SetBool("Run", true);
    Frames(1);
    ASSERT_EQ(State(), "Run");
    runner->SetTrigger("Trip");
    runner->SetTrigger("Trip");  // set twice, still one trigger
    Frames(1);
    EXPECT_EQ(State(), "Trip");
    EXPECT_FALSE(runner->IsTriggerSet("Trip"));
    // Trip plays once through (one second) and returns to Run by its exit time, and stays there.
    Frames(59);
    EXPECT_EQ(State(), "Trip");
    Frames(1);
    EXPECT_EQ(State(), "Run");
    Frames(30);
    EXPECT_EQ(State(), "Run");
    // The trip clip drove the hips down; the hips keep the run clip's pose (no curve: rest value).
    EXPECT_NEAR(engine.Find("Runner")->transform().Find("Hips")->LocalPosition().y, 1.f, 1e-5f);
}

TEST_F(AnimatorTest, TriggerNoTransitionTakesStaysSetUntilOneDoes) {
    runner->SetTrigger("Trip");  // Idle has no transition on Trip
    Frames(30);
    EXPECT_EQ(State(), "Idle");
    EXPECT_TRUE(runner->IsTriggerSet("Trip"));
    runner->SetBool("Run", true);
    Frames(1);
    EXPECT_EQ(State(), "Run");
    Frames(1);
    EXPECT_EQ(State(), "Trip");
    EXPECT_FALSE(runner->IsTriggerSet("Trip"));
    runner->ResetTrigger("Dance");
    runner->SetTrigger("Dance");
    runner->ResetTrigger("Dance");
    Frames(5);
    EXPECT_EQ(State(), "Trip");
}

TEST_F(AnimatorTest, NormalizedTimeReachesOneAtTheEndOfAOncePlayedState) {
    GameObject& page = engine.CreateObject("Page");
    Fader* fader = page.AddComponent<Fader>();
    Animator* a = page.AddComponent<Animator>();
    a->Controller("animation/page.controller.json");
    a->SetBool("on", true);
    Frames(1);
    ASSERT_EQ(a->GetCurrentStateInfo(0).name, "On");
    EXPECT_TRUE(a->GetCurrentStateInfo(0).IsName("On"));
    Frames(29);  // 0.5 s clip entered at time 0 of the first frame
    EXPECT_LT(a->GetCurrentStateInfo(0).normalizedTime, 1.f);
    EXPECT_NEAR(fader->alpha, 29.f / 30.f, 1e-4f);
    Frames(1);
    EXPECT_GE(a->GetCurrentStateInfo(0).normalizedTime, 1.f);
    EXPECT_EQ(fader->alpha, 1.f);
    Frames(15);  // played once: the pose holds at the end, the time goes on
    EXPECT_NEAR(a->GetCurrentStateInfo(0).normalizedTime, 1.5f, 1e-4f);
    EXPECT_EQ(fader->alpha, 1.f);

    // A looping state: 2.5 cycles of the one-second idle reads 2.5, the leg back at mid swing.
    Frames(150 - 46);
    EXPECT_NEAR(runner->GetCurrentStateInfo(0).normalizedTime, 2.5f, 1e-4f);
    EXPECT_NEAR(LegAngle(), 20.f, 1e-2f);
}

TEST_F(AnimatorTest, DisabledAnimatorHoldsItsPoseAndTime) {
    Frames(15);  // a quarter of the idle swing: 10 degrees
    EXPECT_NEAR(LegAngle(), 10.f, 1e-2f);
    runner->Enabled(false);
    runner->SetBool("Run", true);
    Frames(40);
    EXPECT_NEAR(LegAngle(), 10.f, 1e-2f);
    EXPECT_EQ(State(), "Idle");
    EXPECT_NEAR(runner->GetCurrentStateInfo(0).normalizedTime, 0.25f, 1e-4f);
    runner->Enabled(true);
    Frames(1);
    EXPECT_EQ(State(), "Run");
}

TEST_F(AnimatorTest, SpeedScalesTimeAndBlendDuration) {
    runner->speed = 2.f;
    Frames(15);  // 0.5 s of idle
    EXPECT_NEAR(LegAngle(), 20.f, 1e-2f);
    runner->SetBool("Run", true);
    Frames(1);
    runner->SetBool("Run", false);
    Frames(4);  // the transition is taken, then half of the 0.2 s blend at double speed
    ASSERT_TRUE(runner->IsInTransition(0));
    EXPECT_EQ(State(), "Run");
    EXPECT_EQ(runner->GetNextStateInfo(0).name, "Idle");
    Frames(3);
    EXPECT_FALSE(runner->IsInTransition(0));
    EXPECT_EQ(State(), "Idle");
    // The idle state has run since the blend began: 0.2 s at double speed of its one-second clip.
    EXPECT_NEAR(runner->GetCurrentStateInfo(0).normalizedTime, 0.2f, 1e-4f);
}

TEST_F(AnimatorTest, BadControllerRefusesTheSceneNamingFileAndField) {
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {R"({"states":[{"name":"A","transitions":[{"to":"B","exitTime":1}]}]})", "states[0].transitions[0].to"},
        {R"({"parameters":[{"name":"Go","type":"bool"}],"states":[{"name":"A","transitions":[{"to":"A","conditions":[{"param":"Go"}]}]}]})",
         "states[0].transitions[0].conditions[0].value"},
        {R"({"states":[{"name":"A","clip":"animation/missing.clip.json"}]})", "states[0].clip"},
        {R"({"states":[{"name":"A","clip":{"curves":[{"path":"","property":"localScale","keys":[[0,1]]}]}}]})",
         "states[0].clip.curves[0].keys[0]"},
        // Numbers a float cannot hold, or absurd ones, would make every time infinite or NaN.
        {R"({"states":[{"name":"A","speed":1e39,"clip":"animation/run.clip.json"}]})", "states[0].speed: expected a speed from -1000 to 1000, found 1e+39"},
        {R"({"states":[{"name":"A","clip":{"curves":[{"path":"","property":"alpha","keys":[[1e39,1]]}]}}]})",
         "states[0].clip.curves[0].keys[0]: expected a key time"},
        {R"({"states":[{"name":"A","clip":{"curves":[{"path":"","property":"localPosition","keys":[[0,1,-1e39,0]]}]}}]})",
         "states[0].clip.curves[0].keys[0]: expected key values"},
        {R"({"states":[{"name":"A","clip":{"length":1e39}}]})", "states[0].clip.length"},
        {R"({"states":[{"name":"A","transitions":[{"to":"A","exitTime":1e39}]}]})", "states[0].transitions[0].exitTime"},
        {R"({"states":[{"name":"A","transitions":[{"to":"A","exitTime":1,"blend":-1}]}]})", "states[0].transitions[0].blend"},
        {"{\"states\":[{\"name\":\"A\",\"speed\":1e400}]}", "animation/runner.controller.json:1:36: malformed JSON: number overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        try {
            Load({{"animation/runner.controller.json", c.text}});
            ADD_FAILURE() << "the scene loaded";
        } catch (const SceneError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("animation/runner.controller.json"), std::string::npos) << what;
            EXPECT_NE(what.find(c.field), std::string::npos) << what;
            EXPECT_NE(what.find("field controller"), std::string::npos) << what;
        }
    }
}

// A NaN time (from an infinite speed set in code) takes the first key; it once indexed past the last.
TEST(AnimationClipTest, NanTimeSamplesTheFirstKey) {
    AnimationClip::Curve curve;
    curve.property = AnimationClip::Property::PositionX;
    curve.times = {0.f, 1.f};
    curve.values = {Vec4(2.f), Vec4(3.f)};
    EXPECT_EQ(curve.Sample(std::numeric_limits<float>::quiet_NaN()), Vec4(2.f));
}

}  // namespace
