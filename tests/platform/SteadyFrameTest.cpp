// A steady-state frame allocates nothing in the engine layer: per-frame dispatch, physics-step
// dispatch and resuming waiting sequences all run on storage reserved beforehand.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"

using namespace Platform;

namespace {

struct Busy : Component {
    int updates = 0, steps = 0, wakes = 0;
    void Update() override { ++updates; }
    void LateUpdate() override {}
    void FixedUpdate() override { ++steps; }
    Sequence Ticker() {
        for (;;) {
            co_await WaitSeconds{0.1f};
            ++wakes;
            co_await WaitFrame{};
            co_await WaitFixed{};
        }
    }
};
SG_REGISTER_COMPONENT(Busy, [](auto&) {});

TEST(SteadyFrameTest, FramesAllocateNothingOnceRunning) {
    Log::Console(false);
    Engine engine;
    std::vector<Busy*> all;
    for (int i = 0; i < 200; ++i) {
        GameObject& o = engine.CreateObject("busy");
        all.push_back(o.AddComponent<Busy>());
        all.back()->StartSequence(all.back()->Ticker());
    }
    for (int i = 0; i < 10; ++i) engine.Frame(1.0 / 60);  // warm up: first-frame calls, lists settle

    long allocations = 0;
    {
        AllocationCounter::Scope scope;
        for (int i = 0; i < 120; ++i) engine.Frame(1.0 / 60);
        allocations = scope.Count();
    }

    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(all[0]->updates, 130);
    EXPECT_EQ(all[0]->steps, 108);  // 130 frames of 1/60 s hold 108 steps of 0.02 s
    EXPECT_GT(all[0]->wakes, 10);
}

}  // namespace
