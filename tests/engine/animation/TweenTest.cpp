// Tweens through the real frame loop: easing curves, loop kinds and their completion, start values,
// shortest-arc rotation, and tweens whose target goes away.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/animation/Tween.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/Registry.h"

using namespace Platform;

namespace {

constexpr double kFrame = 1.0 / 60.0;

class TweenTest : public ::testing::Test {
protected:
    void SetUp() override { Log::Console(false); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kFrame);
    }
    // Frames run until `done` turns true (at most `limit`), or -1.
    int FramesUntil(const bool& done, int limit) {
        for (int i = 1; i <= limit; ++i) {
            engine.Frame(kFrame);
            if (done) return i;
        }
        return -1;
    }
    Engine engine;
    GameObject& obj = engine.CreateObject("Target");
};

TEST(Easing, EndPointsAreExactAndMidValuesMatchTheCurves) {
    RegisterEngineComponents();  // enumerator names for the traces
    for (int e = static_cast<int>(Ease::Linear); e <= static_cast<int>(Ease::InOutBounce); ++e) {
        SCOPED_TRACE(EnumName(static_cast<Ease>(e)));
        EXPECT_EQ(Easing::Evaluate(static_cast<Ease>(e), 0.f), 0.f);
        EXPECT_EQ(Easing::Evaluate(static_cast<Ease>(e), 1.f), 1.f);
    }
    struct Case {
        Ease ease;
        float t, expected;
    };
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},         {Ease::InQuad, 0.5f, 0.25f},       {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},   {Ease::InCubic, 0.5f, 0.125f},     {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InQuart, 0.5f, 0.0625f},     {Ease::OutQuint, 0.5f, 0.96875f},  {Ease::InSine, 0.5f, 0.29289322f},
        {Ease::InOutSine, 0.25f, 0.14644661f}, {Ease::OutExpo, 0.5f, 0.96875f},   {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutCirc, 0.5f, 0.8660254f},  {Ease::InBack, 0.5f, -0.0876975f}, {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::OutElastic, 0.5f, 1.015625f}, {Ease::InBounce, 0.5f, 0.234375f}, {Ease::InOutSine, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EnumName(c.ease));
        EXPECT_NEAR(Easing::Evaluate(c.ease, c.t), c.expected, 1e-5f);
    }
    // Every InOut form is point-symmetric about the middle.
    for (Ease e : {Ease::InOutSine, Ease::InOutQuad, Ease::InOutCubic, Ease::InOutQuart, Ease::InOutQuint, Ease::InOutExpo,
                   Ease::InOutCirc, Ease::InOutBack, Ease::InOutElastic, Ease::InOutBounce})
        for (float t : {0.1f, 0.3f, 0.45f}) {
            SCOPED_TRACE(EnumName(e));
            EXPECT_NEAR(Easing::Evaluate(e, t) + Easing::Evaluate(e, 1.f - t), 1.f, 1e-5f);
        }
}

TEST_F(TweenTest, EachLoopKindPlaysItsPassesAndCompletesAfterTheLast) {
    struct Case {
        LoopType type;
        float quarterIntoPass2;  // at 0.75 s
        float final;
    };
    const Case cases[] = {{LoopType::Restart, 0.25f, 1.f}, {LoopType::Yoyo, 0.75f, 1.f}, {LoopType::Incremental, 1.25f, 3.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(EnumName(c.type));
        obj.transform().LocalPosition(Vec3(0.f));
        bool done = false;
        int calls = 0;
        Tweens::LocalMove(obj.transform(), Vec3(1, 0, 0), 0.6f)
            .SetEase(Ease::Linear)
            .SetLoops(3, c.type)
            .OnComplete([&] { done = true, ++calls; });
        Frames(9);  // 0.15 s
        EXPECT_NEAR(obj.transform().LocalPosition().x, 0.25f, 1e-4f);
        Frames(36);  // 0.75 s
        EXPECT_NEAR(obj.transform().LocalPosition().x, c.quarterIntoPass2, 1e-4f);
        // Three passes of 0.6 s end at 1.8 s: frame 108.
        EXPECT_EQ(FramesUntil(done, 100), 108 - 45);
        EXPECT_NEAR(obj.transform().LocalPosition().x, c.final, 1e-5f);
        Frames(5);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(TweenTest, EndlessLoopsNeverComplete) {
    bool done = false;
    auto h = Tweens::Scale(obj.transform(), 2.f, 0.1f).SetLoops(-1, LoopType::Yoyo).OnComplete([&] { done = true; });
    Frames(600);
    EXPECT_TRUE(h.IsActive());
    EXPECT_FALSE(done);
    EXPECT_EQ(h.CompletedLoops(), 100);
}

// Passes far shorter than a frame, made in code (scene data refuses them): a frame still ends, and
// a finite count still completes at once however large, with its end value.
TEST_F(TweenTest, PassesFarShorterThanAFrameNeitherHangNorCrawl) {
    auto endless = Tweens::Scale(obj.transform(), 2.f, 1e-10f).SetLoops(-1, LoopType::Yoyo);
    Frames(3);
    EXPECT_TRUE(endless.IsActive());
    EXPECT_TRUE(std::isfinite(obj.transform().LocalScale().x));
    endless.Kill();
    bool done = false;
    Tweens::Scale(obj.transform(), 3.f, 0.f).SetLoops(2147483647, LoopType::Restart).OnComplete([&] { done = true; });
    Frames(2);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(obj.transform().LocalScale().x, 3.f);
}

// The board's flip: shrinks to nothing, says so at the turn, grows back and completes at 0.4 s.
TEST_F(TweenTest, TwoLoopYoyoScaleToZeroShrinksThenRestoresAndCompletesAtPointFour) {
    obj.transform().LocalScale(Vec3(2.f));
    bool done = false;
    std::vector<float> turns;  // the scale each time a pass but the last ended
    Tweens::Scale(obj.transform(), Vec3(0.f), 0.2f)
        .SetEase(Ease::InOutSine)
        .SetLoops(2, LoopType::Yoyo)
        .OnStepComplete([&] { turns.push_back(obj.transform().LocalScale().x); })
        .OnComplete([&] { done = true; });
    Frames(6);
    EXPECT_NEAR(obj.transform().LocalScale().x, 1.f, 1e-4f);  // InOutSine is halfway at half time
    Frames(5);
    EXPECT_TRUE(turns.empty());
    Frames(1);  // 0.2 s
    EXPECT_NEAR(obj.transform().LocalScale().x, 0.f, 1e-5f);
    ASSERT_EQ(turns.size(), 1u) << "the turn is told in the frame it happens";
    EXPECT_NEAR(turns[0], 0.f, 1e-5f);
    EXPECT_FALSE(done);
    Frames(11);
    EXPECT_FALSE(done);
    Frames(1);  // 0.4 s
    EXPECT_TRUE(done);
    EXPECT_EQ(turns.size(), 1u) << "the last pass completes; it is no step";
    EXPECT_EQ(obj.transform().LocalScale(), Vec3(2.f));
}

// Every pass but the last is told once, also when one long step ends several of them, and a step
// callback that kills its own tween ends it without completion.
TEST_F(TweenTest, StepCallbacksCountPassesEvenInOneLongStep) {
    struct Case {
        int loops;
        int longFrames;  // of a third of a second, the longest a frame counts
        int steps;
        bool completes;
    };
    const Case cases[] = {{2, 1, 1, true}, {4, 2, 3, true}, {-1, 2, 6, false}, {1, 1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops);
        int steps = 0;
        bool done = false;
        auto h = Tweens::Scale(obj.transform(), Vec3(3.f), 0.1f)
                     .SetLoops(c.loops, LoopType::Yoyo)
                     .OnStepComplete([&] { ++steps; })
                     .OnComplete([&] { done = true; });
        engine.Frame(kFrame);  // a tween first advances in the frame after it started
        for (int i = 0; i < c.longFrames; ++i) engine.Frame(1.0 / 3.0);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(done, c.completes);
        h.Kill();
    }
    bool done = false;
    TweenHandle self;
    self = Tweens::Scale(obj.transform(), Vec3(3.f), 0.1f)
               .SetLoops(3, LoopType::Yoyo)
               .OnStepComplete([&] { self.Kill(); })
               .OnComplete([&] { done = true; });
    Frames(30);
    EXPECT_FALSE(done);
    EXPECT_FALSE(self.IsActive());
}

TEST_F(TweenTest, StartValueIsReadAfterTheDelayUnlessGivenWithFrom) {
    float value = 0.f;
    auto get = [&] { return value; };
    auto set = [&](float v) { value = v; };
    Tweens::Float(obj, get, set, 10.f, 1.f).SetEase(Ease::Linear).SetDelay(0.5f);
    Frames(15);
    value = 4.f;  // changed during the delay: the tween starts from here
    Frames(15 + 30);
    EXPECT_NEAR(value, 7.f, 1e-3f);

    float alpha = 0.5f;
    Tweens::Float(obj, [&] { return alpha; }, [&](float v) { alpha = v; }, 1.f, 1.f).SetEase(Ease::Linear).From(0.f);
    EXPECT_EQ(alpha, 0.f);  // applied at once
    Frames(30);
    EXPECT_NEAR(alpha, 0.5f, 1e-3f);
}

TEST_F(TweenTest, RotationTakesTheShortestArcAcrossZero) {
    struct Case {
        float from, to, mid;
    };
    for (const Case& c : {Case{350.f, 10.f, 0.f}, Case{10.f, 350.f, 0.f}, Case{300.f, 60.f, 0.f}, Case{170.f, 190.f, 180.f}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        obj.transform().EulerAngles(Vec3(0, c.from, 0));
        Tweens::Rotate(obj.transform(), Vec3(0, c.to, 0), 1.f).SetEase(Ease::Linear);
        Frames(15);
        EXPECT_NEAR(Math::DeltaAngle(c.from, obj.transform().EulerAngles().y), Math::DeltaAngle(c.from, c.mid) / 2.f, 0.05f);
        Frames(15);
        EXPECT_NEAR(Math::DeltaAngle(c.mid, obj.transform().EulerAngles().y), 0.f, 0.05f);
        Frames(30);
        EXPECT_NEAR(Math::DeltaAngle(c.to, obj.transform().EulerAngles().y), 0.f, 0.01f);
    }
}

TEST_F(TweenTest, LookAtAndMoveRunSideBySideOnOneTarget) {
    obj.transform().Position(Vec3(0.f));
    const Vec3 point(5, 0, 5);
    Tweens::LookAt(obj.transform(), point, 0.5f);
    Tweens::Move(obj.transform(), Vec3(0, 0, -2), 1.f);
    Frames(60);
    EXPECT_NEAR(glm::length(obj.transform().Position() - Vec3(0, 0, -2)), 0.f, 1e-4f);
    // The look rotation was fixed from where the object stood when the tween started.
    EXPECT_NEAR(glm::dot(obj.transform().Forward(), glm::normalize(point)), 1.f, 1e-4f);
}

TEST_F(TweenTest, DestroyedTargetEndsItsTweenWithoutCallback) {
    GameObject& owner = engine.CreateObject("Owner");
    float value = 0.f;
    int setsAfterDestroy = 0;
    bool destroyed = false, done = false;
    auto h = Tweens::Float(owner, [&] { return value; },
                           [&](float v) {
                               value = v;
                               if (destroyed) ++setsAfterDestroy;
                           },
                           1.f, 0.5f)
                 .OnComplete([&] { done = true; });
    Tweens::Scale(obj.transform(), 3.f, 0.5f);
    Frames(10);
    engine.Destroy(&owner);
    engine.Frame(kFrame);  // destroyed at the end of this frame
    destroyed = true;
    Frames(60);
    EXPECT_FALSE(done);
    EXPECT_EQ(setsAfterDestroy, 0);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(obj.transform().LocalScale(), Vec3(3.f));  // the other target's tween went on
}

TEST_F(TweenTest, KillEndsSilentlyAndKillWithCompleteJumpsToTheEnd) {
    int calls = 0;
    auto a = Tweens::LocalMove(obj.transform(), Vec3(4, 0, 0), 1.f).OnComplete([&] { ++calls; });
    Frames(10);
    const float x = obj.transform().LocalPosition().x;
    a.Kill();
    Frames(90);
    EXPECT_EQ(obj.transform().LocalPosition().x, x);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(a.IsActive());

    auto b = Tweens::LocalMove(obj.transform(), Vec3(0, 0, 0), 1.f).SetLoops(3, LoopType::Yoyo).OnComplete([&] { ++calls; });
    b.Kill(true);
    EXPECT_EQ(obj.transform().LocalPosition(), Vec3(0.f));  // three passes end at the target
    EXPECT_EQ(calls, 1);
}

// Each engine has a tween manager of its own; a handle kept from an earlier one (in a class-level
// slot, say) names no tween of a later one, though that tween sits in the same slot.
TEST(TweenHandles, AHandleOfAnEarlierEngineNeverReachesALaterOnesTween) {
    Log::Console(false);
    TweenHandle stale;
    {
        Engine first;
        stale = Tweens::LocalMove(first.CreateObject("a").transform(), Vec3(4, 0, 0), 1.f);
        EXPECT_TRUE(stale.IsActive());
    }
    Engine second;
    GameObject& o = second.CreateObject("b");
    TweenHandle fresh = Tweens::LocalMove(o.transform(), Vec3(4, 0, 0), 1.f);
    EXPECT_FALSE(stale.IsActive());
    stale.Kill();
    EXPECT_TRUE(fresh.IsActive());
}

}  // namespace
