// The scene dressing through the frame loop: the world-curvature shader globals, the looping move,
// turn and scale animators placed from scene data, and the frame-rate display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Rendering.h"
#include "engine/scene/SceneData.h"
#include "engine/ui/UI.h"
#include "game/devtools/FramrateCounter.h"
#include "game/dressing/CurvedWorld.h"
#include "game/tween/PositionAnimation.h"
#include "game/tween/RotationAnimation.h"
#include "game/tween/ScaleAnimation.h"

using namespace Platform;
using nlohmann::json;

namespace {

// At this step 30 frames make half a second and 60 make one second, which is how the frame counts
// below map onto the authored durations and delays.
constexpr double kFrame = 1.0 / 60.0;

// Each test loads a tiny scene through LoadProp, steps the engine with Frames and then reads the
// object or the shader globals. Nothing moves between those calls, so a check right after a load
// sees the state before the first frame.
class DressingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
        // The globals are reached through static calls and belong to no engine instance, so values
        // left by an earlier test would otherwise still be readable here.
        Shader::ClearGlobals();
    }
    // One object named "Prop" at `position`, carrying one component with authored fields.
    GameObject& LoadProp(const std::string& type, const json& fields, Vec3 position = Vec3(0.f), bool enabled = true) {
        json scene = {{"objects",
                       json::array({{{"name", "Prop"},
                                     {"position", {position.x, position.y, position.z}},
                                     {"components", json::array({{{"type", type}, {"enabled", enabled}, {"fields", fields}}})}}})}};
        // The library is built from path and text pairs in memory. The build list names a single
        // scene, so index 0 below is the one just composed.
        engine.SetSceneLibrary(SceneLibrary::FromFiles(
            {{"scenes/build.json", R"({"scenes":["Dressing"]})"}, {"scenes/Dressing.json", scene.dump()}}));
        engine.LoadSceneNow(0);
        // The reference points into the scene just loaded. Tests that load once per case fetch it
        // again each time instead of keeping the previous one.
        return *engine.Find("Prop");
    }
    void Frames(int n, double dt = kFrame) {
        for (int i = 0; i < n; ++i) engine.Frame(dt);
    }
    static Vec4 CurvatureGlobal() { return Shader::GetGlobalVector(Shader::PropertyToID("_Curvature")); }
    static float DistanceGlobal() { return Shader::GetGlobalFloat(Shader::PropertyToID("_Distance")); }

    Engine engine;
};

// ---- world curvature ------------------------------------------------------------------------------

TEST_F(DressingTest, CurvedWorldFeedsTheShaderGlobalsEveryFrame) {
    struct Case {
        json fields;
        Vec4 curvature;
        float distance;
    };
    // The expected vector is the authored curvature divided by the scale unit, so 2 over 1000
    // gives 0.002 and 1 over 4 gives 0.25. A unit of 0 leaves the curvature undivided, and the
    // distance is passed on unscaled, negative values included.
    const Case cases[] = {
        {json::object(), {0.f, 0.0005f, 0.f, 0.f}, 0.f},  // the defaults
        {{{"Curvature", {0, 2, 0}}, {"CurvatureScaleUnit", 1000}}, {0.f, 0.002f, 0.f, 0.f}, 0.f},
        {{{"Curvature", {3, -2, 0.5}}, {"CurvatureScaleUnit", 0}, {"Distance", 40}}, {3.f, -2.f, 0.5f, 0.f}, 40.f},
        {{{"Curvature", {1, 1, 1}}, {"CurvatureScaleUnit", 4}, {"Distance", -2.5}}, {0.25f, 0.25f, 0.25f, 0.f}, -2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.dump());
        // Without this, a value written by the previous case could satisfy this one: the first two
        // cases expect the same distance of 0.
        Shader::ClearGlobals();
        auto* world = LoadProp("CurvedWorld", c.fields).GetComponent<CurvedWorld>();
        // Both ids are checked before any frame has run, so they must already be resolved once the
        // scene is loaded.
        EXPECT_EQ(Shader::PropertyName(world->CurvatureID), "_Curvature");
        EXPECT_EQ(Shader::PropertyName(world->DistanceID), "_Distance");
        Frames(1);
        const Vec4 got = CurvatureGlobal();
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.curvature[i]);
        EXPECT_FLOAT_EQ(DistanceGlobal(), c.distance);
    }
}

TEST_F(DressingTest, CurvedWorldFollowsChangesAndLeavesTheLastValuesWhenDisabled) {
    auto* world = LoadProp("CurvedWorld", {{"Curvature", {0, 1, 0}}, {"CurvatureScaleUnit", 1}}).GetComponent<CurvedWorld>();
    Frames(1);
    // With a scale unit of 1 the global equals the field, so the 3 written here must show up
    // unchanged after one frame.
    world->Curvature = Vec3(0.f, 3.f, 0.f);
    Frames(1);
    EXPECT_FLOAT_EQ(CurvatureGlobal().y, 3.f);

    world->Enabled(false);
    // The 9 is written after disabling and must not reach the shader; the global keeps the 3 from
    // the last enabled frame.
    world->Curvature = Vec3(0.f, 9.f, 0.f);
    Frames(5);
    EXPECT_FLOAT_EQ(CurvatureGlobal().y, 3.f);
}

// ---- looping animators --------------------------------------------------------------------------

TEST_F(DressingTest, PositionAnimationBobsBetweenItsStartAndItsTargetForEver) {
    // No loop count is authored, so the endless repetition comes from the component's default.
    GameObject& prop = LoadProp("PositionAnimation",
                                {{"moveTo", {0, 1, 0}}, {"duration", 0.5}, {"loopType", "Yoyo"}, {"ease", "Linear"}});
    // Half a minute in: still moving, every swing between the start and the target.
    Frames(1800);
    // Both start outside the 0 to 1 swing, so the first sample replaces them. The 120 frames
    // sampled cover two full there-and-back trips of 60 frames each.
    float low = 10.f, high = -10.f;
    for (int i = 0; i < 120; ++i) {
        Frames(1);
        const Vec3 p = prop.transform().LocalPosition();
        EXPECT_FLOAT_EQ(p.x, 0.f);
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
    // A linear pass moves 1/30 per frame, so the sample nearest a turning point can miss it by
    // about 0.017; the tolerance sits just above that.
    EXPECT_NEAR(low, 0.f, 0.02f);
    EXPECT_NEAR(high, 1.f, 0.02f);
}

TEST_F(DressingTest, PositionAnimationOffsetWaitsForItsDelayAndAimsFromWhereItStands) {
    GameObject& prop = LoadProp("PositionAnimation",
                                {{"addToCurrentPosition", true}, {"moveTo", {0, 1, 0}}, {"duration", 0.5}, {"delay", 1.0},
                                 {"loops", 1}, {"ease", "Linear"}},
                                Vec3(2.f, 0.f, 5.f));
    // 55 frames are about 0.92 s of the 1 s delay. The next 60 bring the total to about 1.92 s,
    // past the end of the pass at 1.5 s.
    Frames(55);  // within the delay
    EXPECT_EQ(prop.transform().LocalPosition(), Vec3(2.f, 0.f, 5.f));
    Frames(60);  // past the delay and one pass, which ends at the offset target
    const Vec3 p = prop.transform().LocalPosition();
    EXPECT_FLOAT_EQ(p.x, 2.f);
    EXPECT_FLOAT_EQ(p.y, 1.f);
    EXPECT_FLOAT_EQ(p.z, 5.f);
    auto* anim = prop.GetComponent<PositionAnimation>();
    EXPECT_EQ(anim->startPosition, Vec3(2.f, 0.f, 5.f));

    // Enabled again, the offset counts from where the object stands then; the authored offset
    // itself is left as it was.
    anim->Enabled(false);
    // Enabling captures a new start at y 1 and runs the delay and the pass again. The 100 frames,
    // about 1.67 s, cover both, so y ends at 1 + 1 = 2.
    anim->Enabled(true);
    Frames(100);
    EXPECT_FLOAT_EQ(prop.transform().LocalPosition().y, 2.f);
    EXPECT_EQ(anim->moveTo, Vec3(0.f, 1.f, 0.f));
    EXPECT_EQ(anim->startPosition, Vec3(2.f, 1.f, 5.f));
}

TEST_F(DressingTest, PositionAnimationPutsTheObjectBackOnDisableOnlyWithReset) {
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset);
        GameObject& prop = LoadProp("PositionAnimation",
                                    {{"moveTo", {4, 0, 0}}, {"duration", 1.0}, {"reset", reset}, {"ease", "Linear"}},
                                    Vec3(1.f, 0.f, 0.f));
        // Half of the one-second pass from x 1 to x 4 puts the object near 2.5, clearly away from
        // its start, so a reset can be told from no movement.
        Frames(30);
        const Vec3 moved = prop.transform().LocalPosition();
        ASSERT_GT(moved.x, 2.f);
        // No frame runs between this call and the check, so the reset has to happen within the
        // disabling itself.
        prop.GetComponent<PositionAnimation>()->Enabled(false);
        EXPECT_EQ(prop.transform().LocalPosition(), reset ? Vec3(1.f, 0.f, 0.f) : moved);
    }
}

TEST_F(DressingTest, ScaleAnimationStartsEachTimeItIsEnabledAndResetsOnDisable) {
    GameObject& prop = LoadProp("ScaleAnimation",
                                {{"scaleTo", {2, 2, 2}}, {"duration", 0.5}, {"loopType", "Yoyo"}, {"ease", "Linear"}, {"reset", true}},
                                Vec3(0.f), false);
    auto* anim = prop.GetComponent<ScaleAnimation>();
    Frames(30);
    EXPECT_EQ(prop.transform().LocalScale(), Vec3(1.f));  // disabled: no tween

    anim->Enabled(true);
    // Half of the 30-frame pass from 1 to 2 is about 1.5; the bound of 1.4 leaves room for a frame
    // of lag.
    Frames(15);
    EXPECT_GT(prop.transform().LocalScale().x, 1.4f);
    anim->Enabled(false);
    EXPECT_EQ(prop.transform().LocalScale(), Vec3(1.f));  // the scale it had when enabled
}

TEST_F(DressingTest, RotationAnimationTurnsTheShortestWayOnceBeforeItsFirstFrame) {
    GameObject& prop = LoadProp("RotationAnimation", {{"rotateTo", {0, 270, 0}}, {"duration", 1.0}, {"ease", "Linear"}});
    EXPECT_EQ(prop.GetComponent<RotationAnimation>()->loops, 0);  // a single pass unless authored
    // The turn covers 1.5 degrees a frame and the check allows 1, so these 31 frames must hold
    // exactly 30 steps of it: 30 of 60 steps toward -90 is -45, read back as 315.
    Frames(31);  // half way: a quarter turn the short way round is -45, not 135
    EXPECT_NEAR(prop.transform().LocalEulerAngles().y, 315.f, 1.f);
    Frames(60);
    EXPECT_NEAR(prop.transform().LocalEulerAngles().y, 270.f, 0.01f);
    Frames(120);  // one pass only
    EXPECT_NEAR(prop.transform().LocalEulerAngles().y, 270.f, 0.01f);
}

// Each animator eases its pass as authored: half a second into a one-second InQuad pass it has
// covered a quarter of the way, where a linear pass would be half way.
TEST_F(DressingTest, TheLoopingAnimatorsApplyTheirEase) {
    struct Case {
        const char* type;
        json fields;
        float (*covered)(const GameObject&);  // the share of the pass done, 0 to 1
    };
    // Each function maps its own property to a share of the pass. Scale starts at 1 and ends at 3,
    // hence minus 1 over 2; the 80 degree turn is already the short way, so its angle can be read
    // directly.
    const Case cases[] = {
        {"PositionAnimation", {{"moveTo", {0, 4, 0}}},
         [](const GameObject& o) { return o.transform().LocalPosition().y / 4.f; }},
        {"ScaleAnimation", {{"scaleTo", {3, 3, 3}}},
         [](const GameObject& o) { return (o.transform().LocalScale().x - 1.f) / 2.f; }},
        {"RotationAnimation", {{"rotateTo", {0, 80, 0}}},
         [](const GameObject& o) { return o.transform().LocalEulerAngles().y / 80.f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        json fields = c.fields;
        // The shared timing is merged into a copy because the table is const.
        fields.update({{"duration", 1.0}, {"loops", 1}, {"ease", "InQuad"}});
        GameObject& prop = LoadProp(c.type, fields);
        Frames(30);
        // InQuad gives 0.5 squared, 0.25. One frame early or late shifts that by less than 0.02,
        // within the tolerance, while a linear pass would read 0.5 and fail.
        EXPECT_NEAR(c.covered(prop), 0.25f, 0.035f);
        Frames(40);
        EXPECT_NEAR(c.covered(prop), 1.f, 1e-4f);
    }
}

// ---- frame-rate display ---------------------------------------------------------------------------

TEST_F(DressingTest, FramrateCounterCapsTheRateAndRefreshesEveryThirdFrameAtTenFps) {
    // The counter's text field names the object holding the Text component, which here is the
    // counter's own object.
    json scene = {{"objects", json::array({{{"name", "Fps"},
                                            {"components", json::array({{{"type", "RectTransform"}},
                                                                        {{"type", "Text"}},
                                                                        {{"type", "FramrateCounter"}, {"fields", {{"text", "Fps"}}}}})}}})}};
    engine.SetSceneLibrary(SceneLibrary::FromFiles(
        {{"scenes/build.json", R"({"scenes":["Fps"]})"}, {"scenes/Fps.json", scene.dump()}}));
    engine.LoadSceneNow(0);
    auto* text = engine.Find("Fps")->GetComponent<Text>();
    ASSERT_EQ(engine.targetFrameRate, -1);

    // The cap appears with the first frame, while the text stays empty until enough time has built
    // up for a refresh.
    Frames(1, 0.1);
    EXPECT_EQ(engine.targetFrameRate, 10);
    EXPECT_EQ(text->text, "");
    Frames(1, 0.1);
    EXPECT_EQ(text->text, "");  // 0.2 seconds is not past the refresh interval
    Frames(1, 0.1);
    EXPECT_EQ(text->text, "10.00");

    // A refresh would write the same 10.00 again, so a placeholder is needed to show when it
    // happens. Surviving two frames and giving way on the third shows that the wait starts over
    // after each refresh.
    text->text = "-";
    Frames(2, 0.1);
    EXPECT_EQ(text->text, "-");
    Frames(1, 0.1);
    EXPECT_EQ(text->text, "10.00");

    // Fast frames: two decimals with a thousands separator.
    Frames(301, 1.0 / 1250.0);
    // The 301 frames of 0.0008 s add up to about 0.24 s, enough for a refresh fed by fast frames
    // alone, and 1 / 0.0008 is 1250.
    EXPECT_EQ(text->text, "1,250.00");
}

}  // namespace
