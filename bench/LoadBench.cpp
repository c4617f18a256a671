// The cost of reading asset files as they grow: an animation controller of many states, each with
// its own clip and a transition to the next. Loading should grow linearly with the file.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/animation/Animator.h"

using namespace Platform;

namespace {

std::string ManyStates(int count) {
    std::string text = R"({"parameters":[{"name":"Go","type":"trigger"}],"states":[)";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += (i ? "," : "") + std::string(R"({"name":"S)") + n + R"(","clip":{"curves":[{"path":"Bone)" + n +
                R"(","property":"localPosition.y","keys":[[0,0],[1,1]]}]},"transitions":[{"to":"S)" +
                std::to_string((i + 1) % count) + R"(","conditions":[{"param":"Go"}]}]})";
    }
    return text + "]}";
}

void BM_ControllerLoad(benchmark::State& state) {
    const std::string text = ManyStates(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(AnimatorController::Parse(text, "many.controller.json", nullptr));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ControllerLoad)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
