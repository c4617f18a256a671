// Per-frame cost of the tween and animation services: 30,000 running float tweens (time per tween
// per frame) and a crowd of animated runners, each with the heap allocations made per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/animation/Tween.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"

namespace {
std::atomic<long> g_allocations{0};
}

// Counts every allocation of the process. Weak, so that another benchmark file counting the same
// way links too (one of the two definitions is kept).
__attribute__((weak)) void* operator new(std::size_t n) {
    // Relaxed order is enough, since the counter is only a total and no other memory is published
    // through it.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A request for no bytes asks malloc for one, because malloc(0) may return null and that would
    // be thrown as a failed allocation.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Both forms hand the block to free, the partner of the malloc above; replacing new alone would
// pair malloc with a foreign delete.
__attribute__((weak)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((weak)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace Platform;

namespace {

constexpr int kTweens = 30000;
constexpr float kFrame = 1.f / 60.f;

// Sets up one engine with kTweens tweens, one owner object each, warms the service up and then
// times nothing but Update. The two benchmarks below differ only in whether the tweens get
// different eases.
void RunTweens(benchmark::State& state, bool mixedEases) {
    Log::Console(false);
    Engine engine;
    std::vector<GameObject*> owners;
    owners.reserve(kTweens);
    for (int i = 0; i < kTweens; ++i) owners.push_back(&engine.CreateObject("o"));
    // Sized once and then left alone: the getters and setters below keep raw pointers into this
    // buffer, so a reallocation would leave them dangling.
    std::vector<float> values(kTweens, 0.f);
    for (int i = 0; i < kTweens; ++i) {
        float* v = &values[i];
        // The last argument takes 97 different values, from 0.5 (i = 0) to 0.5 + 96 * 0.015 = 1.94
        // (i = 96), so the tweens do not run in step with each other.
        auto h = Tweens::Float(*owners[i], [v] { return *v; }, [v](float x) { *v = x; }, 1.f, 0.5f + (i % 97) * 0.015f)
                     .SetLoops(-1, LoopType::Yoyo);
        if (mixedEases) h.SetEase(static_cast<Ease>(i % (static_cast<int>(Ease::InOutBounce) + 1)));
    }
    TweenManager& tweens = *engine.Tweens();
    tweens.Update(kFrame, kFrame);  // the first update of a tween only marks it as started
    tweens.Update(kFrame, kFrame);
    // Read after the setup and both warm-up updates, so that their allocations stay out of the
    // count.
    const long before = g_allocations.load();
    for (auto _ : state) {
        tweens.Update(kFrame, kFrame);
        // Passing the buffer out and clobbering memory makes the compiler assume the values are
        // read, so the writes cannot be dropped.
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    const long allocs = g_allocations.load() - before;
    state.counters["tweens"] = kTweens;
    // An inverted rate is the measured time divided by the count: 100 iterations in 0.03 s give
    // 0.03 / 3,000,000 = 1e-8 s, or 10 ns a tween.
    state.counters["ns_per_tween"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTweens,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

void BM_FloatTweens(benchmark::State& state) { RunTweens(state, false); }
void BM_FloatTweensMixedEases(benchmark::State& state) { RunTweens(state, true); }
BENCHMARK(BM_FloatTweens)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloatTweensMixedEases)->Unit(benchmark::kMicrosecond);

// Runners of a ten-bone skeleton playing a looping run, switching to idle and back now and then.
void BM_Animators(benchmark::State& state) {
    Log::Console(false);
    const int count = static_cast<int>(state.range(0));
    Engine engine;
    std::string curves;
    // Curve b animates the path "B" plus b, which has to match the child names created below;
    // otherwise the animator finds no bone and skips that curve.
    for (int b = 0; b < 10; ++b) {
        if (b) curves.append(",");
        curves.append(R"({"path":"B)").append(std::to_string(b));
        curves.append(R"(","property":"localRotation","keys":[[0,-30,0,0],[0.25,30,0,0],[0.5,-30,0,0]]})");
    }
    engine.SetSceneLibrary(SceneLibrary::FromFiles({
        {"animation/run.clip.json", R"({"curves":[)" + curves + "]}"},
        {"animation/c.controller.json", R"({"parameters":[{"name":"Run","type":"bool","default":true}],
          "states":[{"name":"Run","clip":"animation/run.clip.json","loop":true,
                     "transitions":[{"to":"Idle","conditions":[{"param":"Run","value":false}],"blend":0.2}]},
                    {"name":"Idle","loop":true,
                     "transitions":[{"to":"Run","conditions":[{"param":"Run","value":true}],"blend":0.2}]}]})"},
    }));
    std::vector<Animator*> animators;
    for (int i = 0; i < count; ++i) {
        GameObject& o = engine.CreateObject("runner");
        for (int b = 0; b < 10; ++b) {
            std::string name = "B";
            name.append(std::to_string(b));
            engine.CreateObject(std::move(name), &o);
        }
        Animator* a = o.AddComponent<Animator>();
        a->Controller("animation/c.controller.json");
        animators.push_back(a);
    }
    AnimatorManager& service = *engine.Animation();
    // The first update binds the curves to the bones, which allocates; doing it here keeps that
    // out of the measured frames.
    service.Update(kFrame);
    const long before = g_allocations.load();
    int frame = 0;
    for (auto _ : state) {
        // Every 30th frame each seventh animator gets the flag flipped: frame 30 gives 1 % 2, so
        // false and a blend to Idle, frame 60 gives true and a blend back. The 0.2 s blend takes
        // about 12 frames, so it is over before the next flip.
        if (++frame % 30 == 0)
            for (size_t i = 0; i < animators.size(); i += 7) animators[i]->SetBool("Run", (frame / 30) % 2 == 0);
        service.Update(kFrame);
    }
    const long allocs = g_allocations.load() - before;
    state.counters["ns_per_animator"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Animators)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
