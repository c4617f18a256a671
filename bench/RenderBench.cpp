// The cost of drawing a running level: the shipped first level with its crowd brought to 60
// contestants, the level started (as the main menu's play button starts it) and the runner held
// running, drawn by the desktop renderer into a hidden 540×960 window with vsync off.
//
//   BM_RenderLevelDraw   one moment of the run drawn again and again: the renderer alone.
//   BM_RenderLevelFrame  the whole frame as the window runs it, split into "sim_ms" (everything
//                        Engine::Frame does except the renderer's Render call) and "draw_ms".
//
// Drawing is timed to the end of the buffer swap, not to a glFinish: Render() issues the GL
// commands, and the driver completes the frame (rasterising, then handing the back buffer to the
// window) inside the swap, which with vsync off never waits for the display. So draw = Render()
// ("submit_ms": walking the scene and issuing the calls, with whatever the driver does on this
// thread meanwhile) + the swap ("swap_ms"). Times are wall time: a software rasteriser works on
// threads of its own. On SDL's offscreen driver (no DISPLAY) the swap need not wait for the frame:
// the figures in docs/performance.md are from a window under Xvfb.
//
// Without any window (no display and no offscreen GL) the benchmarks are skipped with an error
// naming the reason; run them under `xvfb-run -a ./stopgo_bench --benchmark_filter=Render`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "contestants/Characters.h"
#include "contestants/CharactersManager.h"
#include "level/GameController.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Rendering.h"
#include "platform/SceneData.h"
#include "platform/sdl/GlRenderer.h"
#include "platform/sdl/Window.h"

using namespace Platform;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60.0;
constexpr int kContestants = 60;
// Frames after the play click before measuring: the main menu page turns off, then the play page
// on (half a second each), so that every measured frame draws the same screen.
constexpr int kSettleFrames = 72;
// Measured frames of the whole-frame benchmark: with the settling frames 4.2 s of the first green
// phase (4.5 s on this level), so the crowd runs in every measured frame.
constexpr int kRunFrames = 180;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Wraps the desktop renderer and adds up the wall time of its Render() calls, so that a frame's
// drawing can be told apart from the rest of Engine::Frame.
class TimedRenderer final : public RenderService {
public:
    explicit TimedRenderer(std::unique_ptr<GlRenderer> inner) : m_inner(std::move(inner)) {}

    void Render() override {
        const Clock::time_point start = Clock::now();
        m_inner->Render();
        m_seconds += Seconds(Clock::now() - start);
    }
    // Seconds spent in Render() since the last call.
    double TakeSeconds() {
        const double s = m_seconds;
        m_seconds = 0.0;
        return s;
    }
    uint64_t FramesRendered() const { return m_inner->FramesRendered(); }

private:
    std::unique_ptr<GlRenderer> m_inner;
    double m_seconds = 0.0;
};

// The window, the engine drawing into it and the level running in that engine. The engine (which
// holds the renderer's GL objects) goes before the window and its GL context.
struct RunningLevel {
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<Engine> engine;
    TimedRenderer* renderer = nullptr;
    CharactersManager* roster = nullptr;

    ~RunningLevel() {
        engine.reset();
        window.reset();
    }

    // One frame as the window runs it: events, the engine's frame (drawing included), the swap.
    void Step() {
        window->PumpEvents(*engine);
        engine->Frame(kFrame);
        window->Swap();
    }
    int Running() const {
        int n = 0;
        for (Characters* c : roster->GetAllCharacters()) n += c->Active() ? 1 : 0;
        return n;
    }
};

// Opens the window and the level, brings the crowd to 60, starts the level and lets it settle.
// False with `error` (the benchmark's skip message) when any of that fails.
bool OpenRunningLevel(RunningLevel& rig, std::string& error) {
    Log::Console(false);
    WindowConfig config;
    config.width = 540;
    config.height = 960;
    config.hidden = true;
    config.vsync = false;  // the swap must not wait for the display
    std::string reason;
    rig.window = SdlWindow::Open(config, reason);
    if (!rig.window) {
        error = "no display: " + reason;
        return false;
    }
    const std::filesystem::path assets = SG_ASSETS;
    std::unique_ptr<GlRenderer> gl = GlRenderer::Create(assets, reason);
    if (!gl) {
        error = "no OpenGL renderer: " + reason;
        return false;
    }

    // Headless services otherwise: the scripted pointer holds the runner, the wall clock is
    // simulated, audio is silent; prefs are in memory, so the game opens on the first level.
    rig.engine = std::make_unique<Engine>();
    Engine& engine = *rig.engine;
    auto timed = std::make_unique<TimedRenderer>(std::move(gl));
    rig.renderer = timed.get();
    engine.InstallRenderer(std::move(timed));
    std::shared_ptr<SceneLibrary> library;
    try {
        library = SceneLibrary::Open(assets);
        engine.SetSceneLibrary(library);
        engine.LoadSceneNow(0);
    } catch (const std::exception& e) {
        error = std::string("cannot load the shipped scenes: ") + e.what();
        return false;
    }

    // The start scene loads the level behind its loading page; then the page comes down.
    for (int i = 0; i < 1200 && !(GameController::instance && engine.ActiveScene().name == "Level1"); ++i)
        rig.Step();
    if (!GameController::instance || engine.ActiveScene().name != "Level1") {
        error = "Level1 did not load from the start scene";
        return false;
    }
    for (int i = 0; i < 180; ++i) rig.Step();

    // The crowd: more contestants in the level's own columns, behind the authored rows, each added
    // to the roster and numbered as the roster numbers the level's own (the runner is number 1).
    rig.roster = GameController::instance->charactersManager.Get();
    if (!rig.roster) {
        error = "Level1 has no roster";
        return false;
    }
    const Template contestant = library->LoadTemplate("templates/contestant.json", engine);
    static constexpr float kColumns[] = {-4.3f, -3.4f, -2.5f, -1.6f, 1.6f, 2.5f, 3.4f, 4.3f};
    Transform& crowd = rig.roster->transform();
    for (int i = static_cast<int>(rig.roster->characters.size()); i < kContestants; ++i) {
        const Vec3 at = crowd.Position() + Vec3(kColumns[i % 8], 0.f, -1.5f * static_cast<float>(i / 8));
        GameObject* copy = engine.Instantiate(contestant, at, Quat(1.f, 0.f, 0.f, 0.f), &crowd);
        Characters* c = copy ? copy->GetComponent<Characters>() : nullptr;
        if (!c) {
            error = "the contestant template makes no contestant";
            return false;
        }
        rig.roster->characters.push_back(c);
        c->SetPlayerNumber(static_cast<int>(rig.roster->characters.size()) + 1, rig.roster);
    }

    // Play, as the main menu's button does, and hold the runner running.
    GameController::instance->StartTheGame();
    ScriptedPointer::Of(engine)->Press({270.f, 480.f});
    for (int i = 0; i < kSettleFrames; ++i) rig.Step();
    if (rig.roster->characters.size() != kContestants || rig.Running() != kContestants) {
        error = "the crowd is not running: " + std::to_string(rig.Running()) + " of " +
                std::to_string(rig.roster->characters.size());
        return false;
    }
    rig.renderer->TakeSeconds();
    return true;
}

// Counters shared by both benchmarks: the roster (nobody is shot in a green phase), the
// contestants running at the end (the rest are down for a second after running into an obstacle),
// and the mesh renderers drawn (one draw call each; texts, sprites, particles and the canvases
// come on top).
void ReportScene(benchmark::State& state, const RunningLevel& rig) {
    state.counters["contestants"] = static_cast<double>(rig.roster->characters.size());
    state.counters["contestants_running"] = rig.Running();
    int meshes = 0;
    for (MeshRenderer* m : rig.engine->FindObjectsOfType<MeshRenderer>())
        meshes += m->IsActiveAndEnabled() ? 1 : 0;
    state.counters["meshes"] = meshes;
}

void BM_RenderLevelDraw(benchmark::State& state) {
    RunningLevel rig;
    std::string error;
    if (!OpenRunningLevel(rig, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double swap = 0.0;
    for (auto _ : state) {
        rig.renderer->Render();
        const Clock::time_point start = Clock::now();
        rig.window->Swap();
        swap += Seconds(Clock::now() - start);
    }
    const double submit = rig.renderer->TakeSeconds();
    state.counters["submit_ms"] = benchmark::Counter(submit * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["swap_ms"] = benchmark::Counter(swap * 1e3, benchmark::Counter::kAvgIterations);
    ReportScene(state, rig);
}
BENCHMARK(BM_RenderLevelDraw)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RenderLevelFrame(benchmark::State& state) {
    RunningLevel rig;
    std::string error;
    if (!OpenRunningLevel(rig, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const uint64_t framesBefore = rig.renderer->FramesRendered();
    double frame = 0.0, swap = 0.0;
    for (auto _ : state) {
        rig.window->PumpEvents(*rig.engine);
        const Clock::time_point start = Clock::now();
        rig.engine->Frame(kFrame);
        const Clock::time_point framed = Clock::now();
        rig.window->Swap();
        frame += Seconds(framed - start);
        swap += Seconds(Clock::now() - framed);
    }
    const double submit = rig.renderer->TakeSeconds();
    if (rig.renderer->FramesRendered() - framesBefore != static_cast<uint64_t>(state.iterations())) {
        state.SkipWithError("the engine did not draw every frame");
        return;
    }
    state.counters["sim_ms"] = benchmark::Counter((frame - submit) * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["draw_ms"] = benchmark::Counter((submit + swap) * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["submit_ms"] = benchmark::Counter(submit * 1e3, benchmark::Counter::kAvgIterations);
    ReportScene(state, rig);
}
BENCHMARK(BM_RenderLevelFrame)->Iterations(kRunFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
