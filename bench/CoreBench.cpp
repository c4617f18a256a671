// The cost of the frame loop itself: per-frame dispatch over many components, with and without
// per-frame hooks, and sequences waiting on seconds.
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Registry.h"

using namespace Platform;

namespace {

// Times one engine frame over a scene of N objects, each carrying one component: one with an
// Update hook, one with no hook, or one looping on a timed wait.
struct Ticking : Component {
    float t = 0.f;
    void Update() override { t += Time::DeltaTime(); }
};
struct Idle : Component {};
struct Waiting : Component {
    Sequence Loop() {
        // At 1/60 s a frame, a wait spans about 15 frames, so few frames resume the loop.
        for (;;) co_await WaitSeconds{0.25f};
    }
};

template <class T>
void BM_Frame(benchmark::State& state) {
    Log::Console(false);
    Engine engine;
    for (int i = 0; i < state.range(0); ++i) {
        GameObject& o = engine.CreateObject("o");
        T* c = o.AddComponent<T>();
        // Must be `if constexpr`: the other component types have no Loop() to compile against.
        if constexpr (std::is_same_v<T, Waiting>) c->StartSequence(c->Loop());
    }
    // Runs one frame untimed, keeping first-frame work out of the measurement.
    engine.Frame(1.0 / 60);
    for (auto _ : state) engine.Frame(1.0 / 60);
    // Inverted rate, so seconds per component per frame: 1000 components in 20 µs gives 20 ns.
    state.counters["ns_per_component"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * state.range(0),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(BM_Frame, Ticking)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_Frame, Idle)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_Frame, Waiting)->Arg(1000)->Arg(10000);

}  // namespace


