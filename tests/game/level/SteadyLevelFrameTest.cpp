// A running level's frames allocate nothing: the runner under the finger, the crowd, the light
// cycle counting, the clock, physics and the dressing all run on storage they reserved beforehand.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include "game/level/GameController.h"
#include "game/player/PlayerControlle.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"

using namespace Platform;

namespace {

TEST(SteadyLevelFrame, ARunningLevelAllocatesNothingPerFrame) {
    LogCapture log;
    Engine engine;
    engine.SetSceneLibrary(SceneLibrary::Open(std::string(SG_TEST_ASSETS) + "/level"));
    engine.LoadSceneNow(0);
    engine.LoadSceneNow(1);  // the long course: a green phase of 3 s
    ASSERT_TRUE(GameController::instance);
    GameController::instance->StartTheGame();
    ScriptedPointer::Of(engine)->Press({270, 480});
    for (int i = 0; i < 60; ++i) engine.Frame(1.0 / 60);  // the pages finish turning; lists settle

    long allocations = 0;
    {
        AllocationCounter::Scope scope;
        for (int i = 0; i < 60; ++i) engine.Frame(1.0 / 60);  // still green: running, steering, counting
        allocations = scope.Count();
    }

    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(GameController::instance->player->IsMoving());
}

}  // namespace
