// The follow cameras through the frame loop: the smoothing step, its place after all per-frame work,
// the paused controller, the look-at turns and the zoom-in of the main camera's field of view.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Rendering.h"
#include "engine/scene/SceneData.h"
#include "game/dressing/CameraController.h"
#include "game/dressing/CameraFollow.h"

using namespace Platform;
using nlohmann::json;

namespace {

// Walks its object along +z in the per-frame work, as a runner would: a camera that moved before
// it in the frame would aim at where the object was, not where it is.
class Walker : public Component {
public:
    float speed = 6.f;
    void Update() override { transform().Translate(Vec3(0.f, 0.f, speed * Time::DeltaTime()), Space::World); }
};

float AngleBetween(Vec3 a, Vec3 b) {
    return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.f, 1.f)));
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override { Log::Console(false); }

    // A main camera at `cameraAt` carrying one camera component with authored fields, the followed
    // object "Target" at `targetAt` and a second possible look target "Other".
    void Load(const std::string& type, const json& fields, Vec3 cameraAt, Vec3 targetAt = Vec3(0.f)) {
        json scene = {{"objects",
                       {{{"name", "Target"}, {"position", {targetAt.x, targetAt.y, targetAt.z}}},
                        {{"name", "Other"}, {"position", {20, 0, 0}}},
                        {{"name", "Main Camera"},
                         {"tag", "MainCamera"},
                         {"position", {cameraAt.x, cameraAt.y, cameraAt.z}},
                         {"components", {{{"type", "Camera"}, {"fields", {{"fieldOfView", 60}}}},
                                         {{"type", type}, {"fields", fields}}}}}}}};
        engine.SetSceneLibrary(SceneLibrary::FromFiles(
            {{"scenes/build.json", R"({"scenes":["Cameras"]})"}, {"scenes/Cameras.json", scene.dump()}}));
        engine.LoadSceneNow(0);
        target = engine.Find("Target");
        other = engine.Find("Other");
        camera = engine.Find("Main Camera");
        ASSERT_TRUE(target && other && camera);
    }
    Vec3 CamPos() const { return camera->transform().Position(); }
    Vec3 TargetPos() const { return target->transform().Position(); }

    Engine engine;
    GameObject* target = nullptr;
    GameObject* other = nullptr;
    GameObject* camera = nullptr;
};

// ---- the smoothing step ---------------------------------------------------------------------------

TEST_F(CameraTest, BothCamerasCloseInOnTheGoalByTheirRateTimesTheFrame) {
    const Vec3 offset(0.f, 5.f, -8.f);
    struct Case {
        const char* type;
        const char* offsetField;
        const char* rateField;
        float rate;
        double dt;
        float firstFrameShare;  // remaining way left after the first frame
        float share;            // remaining way left after each later frame
    };
    const float sixth = 5.f / 6.f;
    const Case cases[] = {
        // The controller also takes one step before its first frame: two steps in the first frame.
        {"CameraController", "offset", "smoothSpeed", 10.f, 1.0 / 60, sixth * sixth, sixth},
        {"CameraController", "offset", "smoothSpeed", 10.f, 1.0 / 10, 0.f, 0.f},
        {"CameraController", "offset", "smoothSpeed", 10.f, 1.0 / 5, 0.f, 0.f},
        {"CameraFollow", "distance", "smothnes", 10.f, 1.0 / 60, sixth, sixth},
        {"CameraFollow", "distance", "smothnes", 3.f, 1.0 / 60, 0.95f, 0.95f},
        {"CameraFollow", "distance", "smothnes", 10.f, 1.0 / 10, 0.f, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " rate " + std::to_string(c.rate) + " dt " + std::to_string(c.dt));
        const Vec3 start(10.f, 10.f, -30.f);
        Load(c.type, {{"target", "Target"}, {c.offsetField, {offset.x, offset.y, offset.z}}, {c.rateField, c.rate}}, start);
        const Quat rotation = camera->transform().Rotation();

        engine.Frame(c.dt);
        const Vec3 goal = TargetPos() + offset;
        if (c.firstFrameShare == 0.f) {
            EXPECT_EQ(CamPos(), goal) << "lands exactly on the goal";
        } else {
            const Vec3 expected = goal + (start - goal) * c.firstFrameShare;
            EXPECT_NEAR(glm::distance(CamPos(), expected), 0.f, 1e-4f);
        }

        // The target walks in the per-frame work; the camera aims at where it stands after it moved.
        auto* walker = target->AddComponent<Walker>();
        for (int i = 0; i < 5; ++i) {
            const Vec3 before = CamPos();
            engine.Frame(c.dt);
            const Vec3 goalNow = TargetPos() + offset;
            const Vec3 expected = goalNow + (before - goalNow) * c.share;
            EXPECT_NEAR(glm::distance(CamPos(), expected), 0.f, 1e-4f) << "frame " << i;
        }
        EXPECT_GT(TargetPos().z, 0.f);
        if (std::string(c.type) == "CameraController") {
            EXPECT_EQ(camera->transform().Rotation(), rotation) << "the controller never turns the camera";
        }
        walker->Enabled(false);
    }
}

TEST_F(CameraTest, ControllerHeldByEndGameOrAStoppedClockStaysPut) {
    Load("CameraController", {{"target", "Target"}, {"offset", {0, 5, -8}}, {"smoothSpeed", 10}}, Vec3(10, 10, -30));
    auto* controller = camera->GetComponent<CameraController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->endGame);
    engine.Frame(1.0 / 60);
    target->AddComponent<Walker>();

    controller->endGame = true;
    const Vec3 held = CamPos();
    for (int i = 0; i < 10; ++i) engine.Frame(1.0 / 60);
    EXPECT_EQ(CamPos(), held);

    controller->endGame = false;
    engine.Frame(1.0 / 60);
    const Vec3 goal = TargetPos() + Vec3(0, 5, -8);
    EXPECT_NEAR(glm::distance(CamPos(), goal + (held - goal) * (5.f / 6.f)), 0.f, 1e-4f) << "resumes at once";

    // Scaled time: a stopped clock is a zero step.
    Time::TimeScale(0.f);
    const Vec3 frozen = CamPos();
    for (int i = 0; i < 10; ++i) engine.Frame(1.0 / 60);
    EXPECT_EQ(CamPos(), frozen);
    Time::TimeScale(1.f);
}

// ---- turning toward the look target -------------------------------------------------------------

TEST_F(CameraTest, FollowKeepsTurningTowardTheLookTargetAndSwitchesOnRequest) {
    Load("CameraFollow", {{"target", "Target"}, {"distance", {0, 5, -8}}, {"smothnes", 10}, {"lookTarget", "Target"}},
         Vec3(0, 5, -8));
    auto* follow = camera->GetComponent<CameraFollow>();
    ASSERT_NE(follow, nullptr);
    auto forward = [&] { return camera->transform().Forward(); };
    auto toward = [&](GameObject* o) { return o->transform().Position() - CamPos(); };
    ASSERT_GT(AngleBetween(forward(), toward(target)), 30.f) << "starts facing +z, not down at the target";

    // The turn takes 0.3 s; the first one starts in the first frame and first advances in the next.
    engine.Frame(1.0 / 60);
    EXPECT_EQ(forward(), Vec3(0, 0, 1)) << "a turn started after the frame's tweens waits for the next frame";
    // One frame of a 0.3 s turn with the library's default easing (OutQuad): 1 - (17/18)^2 of the way.
    const float start = AngleBetween(forward(), toward(target));
    engine.Frame(1.0 / 60);
    EXPECT_NEAR(AngleBetween(forward(), toward(target)), start * (17.f / 18.f) * (17.f / 18.f), 0.1f);
    for (int i = 0; i < 29; ++i) engine.Frame(1.0 / 60);
    EXPECT_LT(AngleBetween(forward(), toward(target)), 0.5f);
    EXPECT_EQ(follow->newPos, TargetPos() + Vec3(0, 5, -8));

    // A walking target: the camera trails it and keeps looking at it.
    auto* walker = target->AddComponent<Walker>();
    for (int i = 0; i < 60; ++i) engine.Frame(1.0 / 60);
    EXPECT_LT(AngleBetween(forward(), toward(target)), 3.f);
    EXPECT_NEAR(CamPos().z, TargetPos().z - 8.f, 1.f);
    walker->Enabled(false);

    follow->LookAtTarget(&other->transform());
    const float before = AngleBetween(forward(), toward(other));
    engine.Frame(1.0 / 60);
    engine.Frame(1.0 / 60);
    EXPECT_LT(AngleBetween(forward(), toward(other)), before) << "turning toward the new target from the next frame";
    for (int i = 0; i < 30; ++i) engine.Frame(1.0 / 60);
    EXPECT_LT(AngleBetween(forward(), toward(other)), 1.f);
}

// ---- zoom ---------------------------------------------------------------------------------------------

TEST_F(CameraTest, ZoomNarrowsTheMainCameraOneDegreeAFrameDownToFortyOne) {
    struct Case {
        float from;
        int steps;
        float to;
        double dt;
    };
    // At 240 frames a second each 0.01 s wait spans three frames: the steps follow game time.
    for (const Case c : {Case{60.f, 19, 41.f, 1.0 / 60}, Case{41.5f, 1, 40.5f, 1.0 / 60}, Case{41.f, 0, 41.f, 1.0 / 60},
                         Case{30.f, 0, 30.f, 1.0 / 60}, Case{60.f, 19, 41.f, 1.0 / 240}}) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " dt " + std::to_string(c.dt));
        Load("CameraFollow", {{"target", "Target"}, {"distance", {0, 5, -8}}, {"smothnes", 10}}, Vec3(0, 5, -8));
        Camera* main = Camera::Main();
        ASSERT_NE(main, nullptr);
        engine.Frame(c.dt);
        main->fieldOfView = c.from;

        camera->GetComponent<CameraFollow>()->Zoom();
        const double zoomedAt = engine.Time().time;
        std::vector<float> seen{main->fieldOfView};
        double lastStepAt = zoomedAt;
        for (int i = 0; i < 100; ++i) {
            engine.Frame(c.dt);
            seen.push_back(main->fieldOfView);
            const float drop = seen[seen.size() - 2] - seen.back();
            EXPECT_TRUE(drop == 0.f || drop == 1.f) << "frame " << i << " dropped " << drop;
            if (drop > 0.f) {
                EXPECT_GE(engine.Time().time - lastStepAt, 0.01 - 1e-9) << "a step before its wait was over";
                lastStepAt = engine.Time().time;
            }
        }
        int steps = c.from - seen[0] > 0.5f ? 1 : 0;  // the first step is taken at the call
        for (size_t i = 1; i < seen.size(); ++i)
            if (seen[i] < seen[i - 1]) ++steps;
        EXPECT_EQ(steps, c.steps);
        EXPECT_FLOAT_EQ(main->fieldOfView, c.to);
    }
}

TEST_F(CameraTest, ZoomEndsWithTheCamerasObject) {
    Load("CameraFollow", {{"target", "Target"}, {"distance", {0, 5, -8}}, {"smothnes", 10}}, Vec3(0, 5, -8));
    Camera* main = Camera::Main();
    engine.Frame(1.0 / 60);
    camera->GetComponent<CameraFollow>()->Zoom();
    for (int i = 0; i < 4; ++i) engine.Frame(1.0 / 60);
    EXPECT_FLOAT_EQ(main->fieldOfView, 55.f);
    camera->SetActive(false);
    camera->SetActive(true);
    for (int i = 0; i < 10; ++i) engine.Frame(1.0 / 60);
    EXPECT_FLOAT_EQ(main->fieldOfView, 55.f);
}

}  // namespace
