// A running level's frames allocate nothing: the runner under the finger, the crowd, the light
// cycle counting, the clock, physics and the dressing all run on storage they reserved beforehand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "level/GameController.h"
#include "player/PlayerControlle.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/SceneData.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 60; ++i) engine.Frame(1.0 / 60);  // still green: running, steering, counting
    g_counting = false;

    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_TRUE(GameController::instance->player->IsMoving());
}

}  // namespace
