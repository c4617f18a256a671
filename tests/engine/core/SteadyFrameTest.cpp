// A steady-state frame allocates nothing in the engine layer: per-frame dispatch, physics-step
// dispatch and resuming waiting sequences all run on storage reserved beforehand. Nor does raising
// a control's event (a click, a toggle's change).
#include <gtest/gtest.h>

#include <array>

#include "support/AllocationCounter.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "engine/ui/UI.h"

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

// Bound calls and listeners whose captures are too large to be stored inline: copying either list
// for a raising would allocate.
TEST(SteadyFrameTest, RaisingAControlsEventAllocatesNothing) {
    Log::Console(false);
    Engine engine;
    Busy* target = engine.CreateObject("target").AddComponent<Busy>();
    const OpInfo poke{"Poke", OpArg::Bool, [](Component& c, const OpArg& a) { static_cast<Busy&>(c).wakes += a.b; }};
    OpArg on;
    on.kind = OpArg::Bool;
    on.b = true;
    std::array<int, 16> big{};
    int heard = 0;
    Event click;
    click.bound.push_back({target, &poke, on});
    click.AddListener([&heard, big] { heard += big[0] + 1; });
    BoolEvent change;
    change.bound = click.bound;
    change.passValue = {true};
    change.AddListener([&heard, big](bool value) { heard += big[0] + value; });

    long allocations = 0;
    {
        AllocationCounter::Scope scope;
        for (int i = 0; i < 10; ++i) {
            click.Invoke();
            change.Invoke(i % 2 == 0);
        }
        allocations = scope.Count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(target->wakes, 15);
    EXPECT_EQ(heard, 15);
}

}  // namespace
