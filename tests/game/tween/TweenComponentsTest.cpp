// The tween components: placed from scene data with their base's fields, driving image, text and
// sprite colours, image fills and transforms; enabling restarts, disabling stops, the colour base
// can wait for StartTween, and rotations blend their Euler angles.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Rendering.h"
#include "engine/scene/SceneData.h"
#include "engine/ui/UI.h"
#include "game/tween/ColorTween.h"
#include "game/tween/FloatTween.h"
#include "game/tween/Vector3Tween.h"

using namespace Platform;

namespace {

// Runs the tween components on a real engine, stepped by hand, and compares what they leave on
// their targets with values worked out from the keys. The usual path adds a target and a tween to
// an inactive object, fills in the tween's fields, activates the object and then advances frames.
// Two tests go through scene data instead, to cover field loading and the refusal of the abstract
// bases. Activation starts a tween unless a colour tween has runOnEnable off, so the keys must be
// in place before it.
constexpr double kFrame = 0.125;  // exact in binary: segment ends fall on known frames

// With no delay, the first frame sets the first key and also takes a step, so n frames after
// activation a tween is n * 0.125 s in.
void Frames(Engine& e, int n, double dt = kFrame) {
    for (int i = 0; i < n; ++i) e.Frame(dt);
}

// An inactive object, so that fields are in place before the components wake.
GameObject& Dormant(Engine& e, const char* name) {
    GameObject& o = e.CreateObject(name);
    o.SetActive(false);
    return o;
}

// The objects text is spliced unchecked between the brackets of the JSON array, so it must be a
// comma-separated list without brackets of its own. A bad component surfaces as an exception from
// here, which the abstract base test relies on.
void LoadScene(Engine& e, const std::string& objects) {
    e.SetSceneLibrary(SceneLibrary::FromFiles(
        {{"scenes/build.json", R"({"scenes":["Test"]})"}, {"scenes/Test.json", R"({"objects":[)" + objects + "]}"}}));
    e.LoadSceneNow(0);
}

TEST(TweenComponents, PlacedFromSceneDataWithTheirBaseFields) {
    Log::Console(false);
    Engine engine;
    LoadScene(engine, R"(
        {"name":"Badge","components":[
            {"type":"Image"},
            {"type":"ImageColorTween","fields":{"keys":[{"value":[1,0,0,1],"nTime":0},{"value":[0,0,1,0],"nTime":1}],
                                                "duration":1,"delay":0.5,"wrap":true,"runOnEnable":true}},
            {"type":"ImageFillTween","fields":{"keys":[{"value":0.2,"nTime":0},{"value":0.8,"nTime":1}],"duration":2}}]},
        {"name":"Label","components":[{"type":"Text"},
            {"type":"TextColorTween","fields":{"keys":[{"value":"#00ff00","nTime":0}],"runOnEnable":false}}]},
        {"name":"Prop","components":[{"type":"SpriteRenderer"},
            {"type":"SpriteColorTween","fields":{"keys":[{"value":[0,0,0],"nTime":0}]}},
            {"type":"PositionTween","fields":{"keys":[{"value":[1,2,3],"nTime":0}],"duration":1,"delay":0,"wrap":false}},
            {"type":"RotationTween","fields":{"keys":[{"value":[0,90,0],"nTime":0}]}},
            {"type":"ScaleTween","fields":{"keys":[{"value":[2,2,2],"nTime":0}]}}]})");
    GameObject* badge = engine.Find("Badge");
    ASSERT_NE(badge, nullptr);
    auto* colour = badge->GetComponent<Tween::ImageColorTween>();
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->keys.size(), 2u);
    EXPECT_EQ(colour->keys[1].value, Color(0, 0, 1, 0));
    EXPECT_EQ(colour->keys[1].nTime, 1.f);
    EXPECT_EQ(colour->delay, 0.5f);
    EXPECT_TRUE(colour->wrap);

    Frames(engine, 5);  // 0.625 s: past the delay of the colour, and every single-key tween has set
    EXPECT_EQ(engine.Find("Label")->GetComponent<Text>()->color, Color(1, 1, 1, 1)) << "waits for StartTween";
    GameObject* prop = engine.Find("Prop");
    // The key was written with three numbers; alpha comes out as 1.
    EXPECT_EQ(prop->GetComponent<SpriteRenderer>()->color, Color(0, 0, 0, 1));
    EXPECT_EQ(prop->transform().LocalPosition(), Vec3(1, 2, 3));
    EXPECT_NEAR(prop->transform().LocalEulerAngles().y, 90.f, 1e-3f);
    EXPECT_EQ(prop->transform().LocalScale(), Vec3(2.f));
    // The delay ends on the fourth frame, which already steps to t = 0.125. The fifth is at 0.25,
    // about (0.75, 0, 0.25, 0.75), so it is enough to check that the image is no longer white.
    EXPECT_NE(badge->GetComponent<Image>()->color, Color(1, 1, 1, 1));

    // The colour base's start and stop are bindable.
    const TypeInfo* info = Registry::Find("TextColorTween");
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->FindOp("StartTween"), nullptr);
    EXPECT_NE(info->FindOp("StopTween"), nullptr);
    EXPECT_NE(info->FindField("runOnEnable"), nullptr);
    // runOnEnable belongs to the colour base alone; a float tween has no such field.
    EXPECT_EQ(Registry::Find("ImageFillTween")->FindField("runOnEnable"), nullptr);
    // Called by name with no arguments, as a binding would do it. The label has no delay, so one
    // frame is enough to set its only key.
    info->FindOp("StartTween")->call(*engine.Find("Label")->GetComponent<Tween::TextColorTween>(), {});
    Frames(engine, 1);
    EXPECT_EQ(engine.Find("Label")->GetComponent<Text>()->color, Color(0, 1, 0, 1));
}

TEST(TweenComponents, AnAbstractBaseCannotBePlaced) {
    Log::Console(false);
    for (const char* base : {"ColorTween", "FloatTween", "Vector3Tween"}) {
        SCOPED_TRACE(base);
        // A fresh engine for each name, so that one failed load cannot influence the next.
        Engine engine;
        EXPECT_THROW(LoadScene(engine, std::string(R"({"name":"X","components":[{"type":")") + base + "\"}]}"),
                     SceneError);
    }
}

TEST(TweenComponents, ColourChannelsAndAlphaFadeWithTheSameTimeAndLandOnTheKey) {
    Log::Console(false);
    Engine engine;
    GameObject& o = Dormant(engine, "fade");
    Image* image = o.AddComponent<Image>();
    auto* tween = o.AddComponent<Tween::ImageColorTween>();
    // Blue is the same in both keys and must hold at 0.5 while red, green and alpha move.
    tween->keys = {{Color(1, 0, 0.5f, 1), 0.f}, {Color(0, 1, 0.5f, 0), 1.f}};
    tween->duration = 1.f;
    tween->wrap = true;
    o.SetActive(true);

    Frames(engine, 1);  // the first key is set and the first step taken: t = 0.125
    Frames(engine, 3);  // t = 0.5
    EXPECT_FLOAT_EQ(image->color.r, 0.5f);
    EXPECT_FLOAT_EQ(image->color.g, 0.5f);
    EXPECT_FLOAT_EQ(image->color.b, 0.5f);
    EXPECT_FLOAT_EQ(image->color.a, 0.5f);
    // Reaching exactly 1 does not end a segment, only passing it does, so the turn back needs one
    // more frame.
    Frames(engine, 4);  // t = 1.0
    Frames(engine, 1);  // t = 1.125: clamped, lands exactly on the key
    EXPECT_EQ(image->color, Color(0, 1, 0.5f, 0));
    Frames(engine, 1);  // then back toward the first key
    // The way back starts from zero and not from the 0.125 s of overshoot, so alpha is about 0.125
    // here.
    EXPECT_GT(image->color.a, 0.f);
    EXPECT_LT(image->color.a, 0.5f);
}

TEST(TweenComponents, ColourWithoutRunOnEnableWaitsForStartTween) {
    Log::Console(false);
    Engine engine;
    GameObject& o = Dormant(engine, "text");
    Text* text = o.AddComponent<Text>();
    auto* tween = o.AddComponent<Tween::TextColorTween>();
    tween->keys = {{Color(0, 0, 0, 1), 0.f}, {Color(1, 1, 1, 1), 1.f}};
    tween->runOnEnable = false;
    o.SetActive(true);
    Frames(engine, 10);
    EXPECT_EQ(text->color, Color(1, 1, 1, 1));
    // No tweener exists until StartTween makes one; with runOnEnable on, enabling would have made
    // it.
    EXPECT_EQ(tween->CurrentTween(), nullptr);

    tween->Enabled(false);  // disabling before any start does nothing
    tween->StopTween();
    // Enabling again must not start it either, since runOnEnable is still off.
    tween->Enabled(true);
    Frames(engine, 2);
    EXPECT_EQ(text->color, Color(1, 1, 1, 1));

    tween->StartTween();
    Frames(engine, 3);  // 0.375 in
    EXPECT_FLOAT_EQ(text->color.r, 0.375f);
    tween->StopTween();
    Frames(engine, 3);
    EXPECT_FLOAT_EQ(text->color.r, 0.375f) << "left at the last value applied";
}

TEST(TweenComponents, DisablingStopsAndEnablingRestartsFromTheDelayAndTheFirstKey) {
    Log::Console(false);
    Engine engine;
    GameObject& o = Dormant(engine, "bar");
    Image* image = o.AddComponent<Image>();
    auto* tween = o.AddComponent<Tween::ImageFillTween>();
    // Each pair is the value first, then the normalized time.
    tween->keys = {{0.f, 0.f}, {1.f, 1.f}};
    tween->duration = 2.f;
    tween->delay = 0.25f;
    o.SetActive(true);

    Frames(engine, 2);  // the delay ends: the first key, then t = 0.125 / 2
    EXPECT_FLOAT_EQ(image->FillAmount(), 0.0625f);
    Frames(engine, 6);
    // Eight frames in all, the first of them spent in the delay: seven steps of 0.125 s out of 2 s
    // give 0.4375.
    EXPECT_FLOAT_EQ(image->FillAmount(), 0.4375f);
    tween->Enabled(false);
    Frames(engine, 4);
    EXPECT_FLOAT_EQ(image->FillAmount(), 0.4375f);

    tween->Enabled(true);
    Frames(engine, 1);
    EXPECT_FLOAT_EQ(image->FillAmount(), 0.4375f) << "still in the delay";
    Frames(engine, 1);
    EXPECT_FLOAT_EQ(image->FillAmount(), 0.0625f) << "from the first key again";

    // Deactivating the object stops it too; reactivating restarts it.
    o.SetActive(false);
    // No frame runs between the two calls, yet the run must start over. Had the old one gone on,
    // two more frames would have brought the fill to 0.1875.
    o.SetActive(true);
    Frames(engine, 2);
    EXPECT_FLOAT_EQ(image->FillAmount(), 0.0625f);
}

TEST(TweenComponents, RotationBlendsEulerAnglesNotRotations) {
    Log::Console(false);
    Engine engine;
    GameObject& o = Dormant(engine, "dial");
    auto* tween = o.AddComponent<Tween::RotationTween>();
    tween->keys = {{Vec3(0, 0, 350), 0.f}, {Vec3(0, 0, 10), 1.f}};
    tween->duration = 1.f;
    o.SetActive(true);
    Frames(engine, 1);
    // The z angle is blended as a plain number, from 350 down towards 10: 307.5 after one step.
    EXPECT_NEAR(o.transform().LocalEulerAngles().z, 350.f - 340.f * 0.125f, 1e-3f);
    Frames(engine, 3);  // halfway: 180, where the short way round would be at 0
    EXPECT_NEAR(o.transform().LocalEulerAngles().z, 180.f, 1e-3f);
    // The count matters: the ninth frame is at t = 1.125 and clamps to the key, while a tenth
    // would already be in the next segment.
    Frames(engine, 5);  // past the end: on the key
    EXPECT_NEAR(o.transform().LocalEulerAngles().z, 10.f, 1e-3f);
}

TEST(TweenComponents, PositionAndScaleMovePerAxis) {
    Log::Console(false);
    Engine engine;
    GameObject& o = Dormant(engine, "crate");
    auto* move = o.AddComponent<Tween::PositionTween>();
    // The second key sits at 0.5 of a 2 s duration, so this segment lasts 1 s, the same as the
    // scale's. Both are therefore halfway after four frames.
    move->keys = {{Vec3(0, 0, 0), 0.f}, {Vec3(4, -2, 8), 0.5f}};
    move->duration = 2.f;
    auto* scale = o.AddComponent<Tween::ScaleTween>();
    scale->keys = {{Vec3(1, 1, 1), 0.f}, {Vec3(3, 1, 2), 1.f}};
    scale->duration = 1.f;
    o.SetActive(true);
    Frames(engine, 4);  // t = 0.5
    EXPECT_EQ(o.transform().LocalPosition(), Vec3(2, -1, 4));
    EXPECT_EQ(o.transform().LocalScale(), Vec3(2, 1, 1.5f));
}

TEST(TweenComponents, NoKeysOrNoTargetPlayWithoutEffect) {
    Log::Console(false);
    Engine engine;
    GameObject& empty = Dormant(engine, "empty");
    Image* image = empty.AddComponent<Image>();
    auto* none = empty.AddComponent<Tween::ImageColorTween>();
    // No image on this one: the tween plays, nothing is tinted, nothing fails.
    GameObject& bare = Dormant(engine, "bare");
    // The object has no SpriteRenderer, so the tween has nothing to colour.
    auto* blind = bare.AddComponent<Tween::SpriteColorTween>();
    blind->keys = {{Color(0, 0, 0, 1), 0.f}, {Color(1, 0, 0, 1), 1.f}};
    empty.SetActive(true);
    bare.SetActive(true);
    Frames(engine, 10);
    EXPECT_EQ(image->color, Color(1, 1, 1, 1));
    ASSERT_NE(none->CurrentTween(), nullptr);
    // Enabling builds a tweener even from an empty key list, but its Loop gives no sequence, so
    // there is nothing to run. The cast is needed because CurrentTween hands out a const pointer
    // and Loop is not const.
    EXPECT_EQ(const_cast<Tween::Tweener<Color>*>(none->CurrentTween())->Loop(), nullptr);
    // Stopping and starting again must also cope with there being no sequence.
    none->Enabled(false);
    none->Enabled(true);
    blind->Enabled(false);
    Frames(engine, 2);
    EXPECT_EQ(image->color, Color(1, 1, 1, 1));
}

TEST(TweenComponents, ASecondStartLeavesTheFirstRunningAndStopEndsOnlyTheNewest) {
    Log::Console(false);
    Engine engine;
    GameObject& o = Dormant(engine, "lamp");
    Image* image = o.AddComponent<Image>();
    auto* tween = o.AddComponent<Tween::ImageColorTween>();
    tween->keys = {{Color(0, 0, 0, 1), 0.f}, {Color(1, 1, 1, 1), 1.f}};
    tween->duration = 4.f;
    tween->runOnEnable = false;
    o.SetActive(true);

    tween->StartTween();
    Frames(engine, 8);  // the first is 1 s in
    tween->StartTween();
    // The second run is stopped before any frame, so it does not get to set the black first key.
    tween->StopTween();  // stops the second only
    Frames(engine, 8);
    // Sixteen frames of 0.125 s are 2 s of 4. If the stop had ended the first run, red would have
    // stayed at 0.25, its value after eight frames.
    EXPECT_FLOAT_EQ(image->color.r, 0.5f) << "the first goes on: 2 s of 4";
}

}  // namespace
