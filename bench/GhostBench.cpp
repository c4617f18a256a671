// The ghost of the best run costs nothing measurable per frame: the shipped first level in play,
// headless, its runner held running, with the ghost kept for the level shown (1) or not (0).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/Ghost.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneData.h"
#include "game/ghost/GhostRunner.h"
#include "game/ghost/GhostTrack.h"
#include "game/level/GameController.h"

using namespace Platform;

namespace {

void BM_LevelFrameWithGhost(benchmark::State& state) {
    Log::Console(false);
    const bool show = state.range(0) != 0;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("stopgo-ghost-bench-" + std::to_string(::getpid()));
    // A kept run of a minute down the middle of the course.
    GhostTrack track;
    track.scene = 1;
    track.seconds = 60.f;
    for (int i = 0; i <= 1200; ++i) track.samples.push_back({{0.f, 0.f, 0.1f * static_cast<float>(i)}, 0.f});
    track.Save(folder);
    Engine engine;
    if (!show) engine.GetPrefs().SetInt(GhostRunner::kShowKey, 0);
    engine.SetSceneLibrary(SceneLibrary::Open(SG_ASSETS));
    engine.LoadSceneNow(0);
    GhostRunner& ghost = StopGo::AttachGhost(engine, folder);
    for (int i = 0; i < 600 && engine.ActiveScene().buildIndex < 1; ++i) engine.Frame(1.0 / 60);
    if (GameController* game = engine.FindObjectOfType<GameController>()) game->StartTheGame();
    ScriptedPointer::Of(engine)->Press({270.f, 300.f});
    for (int i = 0; i < 30; ++i) engine.Frame(1.0 / 60);
    if (show != (ghost.Ghost() && ghost.Ghost()->ActiveInHierarchy())) state.SkipWithError("the ghost is not as asked");
    for (auto _ : state) engine.Frame(1.0 / 60);
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_LevelFrameWithGhost)->Arg(0)->Arg(1)->Iterations(1200);

}  // namespace
