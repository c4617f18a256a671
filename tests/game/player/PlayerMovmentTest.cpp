// The runner's motion: the wrap-around clamp, steering, the corridor, the doubled heading, and the
// boost and trip overlays, through the frame loop with the scripted pointer and real physics.
#include "tests/game/player/RunnerScene.h"

#include "engine/animation/Tween.h"

using namespace Platform;
using runner_test::RunnerScene;

namespace {

constexpr float kDt = 1.f / 60.f;

TEST(ClampingAngleTest, WrapsAndClampsAcrossZero) {
    struct Case {
        float angle, expected;
    };
    const Case cases[] = {{10, 10}, {40, 30}, {90, 30}, {175, 330}, {200, 330}, {340, 340}, {-45, 330},
                          {0, 0},   {330, 330}, {30, 30}, {390, 30}, {-360, 0},
                          {150, 330}};  // 150 sits exactly on the lower bound moved by 180: strictly not past it
    for (const Case& c : cases) EXPECT_EQ(ClampingAngle::ClampAngle(c.angle, -30.f, 30.f), c.expected) << c.angle;
    // A range that does not straddle zero.
    EXPECT_EQ(ClampingAngle::ClampAngle(10.f, 20.f, 40.f), 20.f);
    EXPECT_EQ(ClampingAngle::ClampAngle(50.f, 20.f, 40.f), 40.f);
    EXPECT_EQ(ClampingAngle::ClampAngle(25.f, 20.f, 40.f), 25.f);
}

class PlayerMovmentTest : public RunnerScene {};

TEST_F(PlayerMovmentTest, InactiveRunnerIgnoresThePointerAndAHeldPointerDrivesItOnceActive) {
    Load();
    const Vec3 start = Pos();
    Pointer().Press({100, 100});
    Frames(3);
    Pointer().Move({400, 100});
    Frame();
    Pointer().Release();
    Frame();
    EXPECT_NEAR(Pos().z, start.z, 1e-4f);
    EXPECT_NEAR(Yaw(), 0.f, 1e-3f);
    EXPECT_FALSE(animator->GetBool("Run"));
    EXPECT_FALSE(move->isMoving);

    // Held from before the start: it runs from the first active frame, without the run animation.
    Pointer().Press({100, 100});
    Frame();
    control->StartPlay();
    Frames(12);
    EXPECT_TRUE(move->isMoving);
    EXPECT_TRUE(control->IsMoving());
    EXPECT_FALSE(animator->GetBool("Run"));
    EXPECT_NEAR(Pos().z - start.z, 12 * 5.f * kDt, 1e-3f);
    EXPECT_NEAR(Pos().x, 0.f, 1e-4f);

    // Releasing stops it at once; the next press starts the run animation.
    Pointer().Release();
    Frame();
    EXPECT_FALSE(move->isMoving);
    const float stoppedZ = Pos().z;
    Frames(5);
    EXPECT_NEAR(Pos().z, stoppedZ, 1e-4f);
    Pointer().Press({100, 100});
    Frame();
    EXPECT_TRUE(animator->GetBool("Run"));
    EXPECT_TRUE(move->isMoving);
}

TEST_F(PlayerMovmentTest, SteeringIsLimitedPerFrameAndToTheYawRange) {
    Load();
    control->StartPlay();
    Pointer().Press({0, 100});
    Frame();
    // Pixels dragged in one frame -> yaw after that frame (sensitivity 0.1, gain 30, serve 5).
    struct Case {
        float pixels, yaw;
    };
    const Case cases[] = {{0, 0}, {60, 3}, {-60, 357}, {1000, 5}, {-1000, 355}};
    float x = 0;
    for (const Case& c : cases) {
        runner->transform().EulerAngles(Vec3(0.f));
        x += c.pixels;
        Pointer().Move({x, 100});
        Frame();
        EXPECT_NEAR(Yaw(), c.yaw, 1e-3f) << c.pixels;
    }
    // A long drag stops at the limits: 30 to the right, -30 (330) to the left.
    for (int i = 0; i < 10; ++i) {
        x += 1000;
        Pointer().Move({x, 100});
        Frame();
    }
    EXPECT_NEAR(Yaw(), 30.f, 1e-3f);
    for (int i = 0; i < 20; ++i) {
        x -= 1000;
        Pointer().Move({x, 100});
        Frame();
    }
    EXPECT_NEAR(Yaw(), 330.f, 1e-3f);

    // Release turns it back to face down the course within 0.2 seconds.
    Pointer().Release();
    Seconds(0.25);
    EXPECT_NEAR(Math::DeltaAngle(Yaw(), 0.f), 0.f, 1e-2f);

    // The limit is a rate: one frame three times as long (0.05 s) with a long drag turns three
    // times as far as a 1/60 s frame does.
    Pointer().Press({x, 100});
    Frame();
    runner->transform().EulerAngles(Vec3(0.f));
    x += 1000;
    Pointer().Move({x, 100});
    engine.Frame(0.05);
    EXPECT_NEAR(Yaw(), 15.f, 1e-2f);
}

TEST_F(PlayerMovmentTest, TrackRunsAtTwiceTheYaw) {
    Load();
    control->StartPlay();
    for (float yaw : {0.f, 10.f, -10.f}) {
        runner->transform().EulerAngles(Vec3(0, yaw, 0));
        runner->transform().Position(Vec3(0, 0, 0));
        Pointer().Press({100, 100});
        const Vec3 from = Pos();
        Frames(30);
        const Vec3 d = Pos() - from;
        EXPECT_NEAR(std::atan2(d.x, d.z) * Math::Rad2Deg, 2 * yaw, 0.05f) << yaw;
        EXPECT_NEAR(std::hypot(d.x, d.z), 30 * 5.f * kDt, 1e-3f) << yaw;
        EXPECT_NEAR(Math::DeltaAngle(0.f, Yaw()), yaw, 1e-3f) << "no drag, no turn";
        Pointer().Release();
        Seconds(0.3);
    }
}

TEST_F(PlayerMovmentTest, CorridorEdgeHoldsXWhileTheRunGoesOn) {
    Load();
    control->StartPlay();
    runner->transform().Position(Vec3(move->max, 0, 0));
    runner->transform().EulerAngles(Vec3(0, 20, 0));  // heading 40 degrees to the right
    Pointer().Press({100, 100});
    Frames(30);
    EXPECT_NEAR(Pos().x, move->max, 1e-4f);
    EXPECT_NEAR(Pos().z, 30 * 5.f * kDt * std::cos(40.f * Math::Deg2Rad), 1e-3f);

    runner->transform().Position(Vec3(move->min, 0, 0));
    runner->transform().EulerAngles(Vec3(0, -20, 0));
    Frames(10);
    EXPECT_NEAR(Pos().x, move->min, 1e-4f);
}

TEST_F(PlayerMovmentTest, ASecondBoostEndsWithTheFirst) {
    Load();
    GameObject* speedTrail = move->speedTrail.Get();
    GameObject* normalTrail = move->normalTrail.Get();
    GameObject* effect = &move->speedEffect->gameObject();
    EXPECT_FALSE(speedTrail->ActiveSelf());
    EXPECT_TRUE(normalTrail->ActiveSelf());
    EXPECT_FLOAT_EQ(move->normalSpeed, 5.f);

    move->SpeedUp();
    EXPECT_FLOAT_EQ(move->movingSpeed, move->fastSpeed);
    EXPECT_TRUE(speedTrail->ActiveSelf());
    EXPECT_FALSE(normalTrail->ActiveSelf());
    EXPECT_TRUE(effect->ActiveSelf());
    EXPECT_FLOAT_EQ(animator->speed, 2.f);

    Seconds(1.0);
    move->SpeedUp();
    Seconds(0.9);
    EXPECT_FLOAT_EQ(move->movingSpeed, move->fastSpeed);
    Seconds(0.15);  // the first boost is over, although the second has a second left
    EXPECT_FLOAT_EQ(move->movingSpeed, move->normalSpeed);
    EXPECT_FLOAT_EQ(animator->speed, 1.f);
    EXPECT_FALSE(speedTrail->ActiveSelf());
    EXPECT_TRUE(normalTrail->ActiveSelf());
    EXPECT_FALSE(effect->ActiveSelf());
    Seconds(1.2);
    EXPECT_FLOAT_EQ(move->movingSpeed, move->normalSpeed);
    EXPECT_FLOAT_EQ(animator->speed, 1.f);
}

TEST_F(PlayerMovmentTest, ATripDuringABoostEndsItAndTheRunGoesOn) {
    Load();
    control->StartPlay();
    Pointer().Press({0, 100});
    Frame();
    Pointer().Move({200, 100});  // steer 5 degrees right
    Frame();
    move->SpeedUp();
    Seconds(0.5);

    move->FallDown();
    EXPECT_FLOAT_EQ(move->movingSpeed, move->normalSpeed);
    EXPECT_FALSE(move->speedTrail->ActiveSelf());
    EXPECT_TRUE(move->normalTrail->ActiveSelf());
    EXPECT_FALSE(move->speedEffect->gameObject().ActiveSelf());
    EXPECT_FLOAT_EQ(animator->speed, 1.3f);
    Frame();
    EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("Trip") || animator->GetNextStateInfo(0).IsName("Trip"));

    // Still held: it keeps running through the trip.
    const float z = Pos().z;
    Seconds(0.5);
    EXPECT_TRUE(move->isMoving);
    EXPECT_GT(Pos().z, z + 0.4f);
    EXPECT_NEAR(Yaw(), 5.f, 1e-3f);

    // After slowTime the run animation goes off and the runner turns back straight.
    Seconds(0.55);
    EXPECT_FALSE(animator->GetBool("Run"));
    Seconds(0.25);
    EXPECT_NEAR(Math::DeltaAngle(Yaw(), 0.f), 0.f, 1e-2f);
    // The boost's end never comes: the playback speed stays that of the trip.
    Seconds(1.5);
    EXPECT_FLOAT_EQ(animator->speed, 1.3f);
    EXPECT_FLOAT_EQ(move->movingSpeed, move->normalSpeed);
}

}  // namespace
