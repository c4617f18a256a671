// The light cycle's debug shape: the reach of a time-up, drawn only while debug shapes are on.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Debug.h"
#include "engine/scene/SceneData.h"
#include "game/level/LevelManager.h"

using namespace Platform;

namespace {

TEST(DebugShapes, TheLightCycleDrawsTheReachOfATimeUp) {
    LogCapture log;
    Engine engine;
    engine.SetSceneLibrary(SceneLibrary::Open(std::string(SG_TEST_ASSETS) + "/level"));
    engine.LoadSceneNow(1);
    auto* cycle = engine.FindObjectOfType<LevelManager>();
    ASSERT_NE(cycle, nullptr);
    // A distance set here fixes where the line must end, whatever the scene file says.
    cycle->killDistance = 12.f;
    engine.Frame(1.0 / 60);
    EXPECT_TRUE(Debug::Lines().empty());

    Debug::DrawShapes(true);
    engine.Frame(1.0 / 60);
    const Vec3 p = cycle->transform().Position();
    bool found = false;
    // Looks for one opaque red line from half a unit above the cycle to 12 units down the course,
    // at the cycle's own height. Other shapes may be drawn in the same frame, so it searches and
    // does not count lines.
    for (const DebugLine& l : Debug::Lines())
        found = found || (l.from == p + Vec3(0, 0.5f, 0) && l.to == p - Vec3(0, 0, 12.f) && l.color == Color(1, 0, 0, 1));
    EXPECT_TRUE(found);
}

}  // namespace
