// The cost of drawing a running level: the shipped first level with its crowd brought to 60
// contestants, the level started (as the main menu's play button starts it) and the runner held
// running, drawn by the desktop renderer into a hidden 540×960 window with vsync off.
//
//   BM_RenderLevelDraw   one moment of the run drawn again and again: the renderer alone.
//   BM_RenderLevelFrame  the whole frame as the window runs it, split into "sim_ms" (everything
//                        Engine::Frame does except the renderer's Render call) and "draw_ms";
//                        with "overlap" 1 each frame is shown at the start of the next one's
//                        drawing (GlRenderer::SetPresent), as the window shows a frame that runs
//                        long, so the simulation runs beside the driver finishing the frame.
//   BM_RenderFill        the floor of any frame in the same kind of window: clear colour and
//                        depth, one full-screen flat triangle with depth test and write, swap.
//                        The level's draw and frame report "fill_ms", that fill measured in their
//                        own window after them, and "vs_fill", their time over it.
// Each at 540×960 and 1080×1920 (the first argument, the width), in a hidden window (second
// argument 0) and a shown one (1): a hidden one understates the present. BM_RenderLevelDraw also
// draws the world at a share of the window's resolution (the third, in percent), upscaled.
//
// Drawing is timed to the end of the buffer swap, not to a glFinish: Render() issues the GL
// commands, and the driver completes the frame (rasterising, then handing the back buffer to the
// window) inside the swap, which with vsync off never waits for the display. So draw = Render()
// ("submit_ms": walking the scene and issuing the calls, with whatever the driver does on this
// thread meanwhile) + the swap ("swap_ms"). Times are wall time: a software rasteriser works on
// threads of its own; "cpu_ms" is the CPU time of all the process's threads a frame, which a busy
// machine stretches less than the wall time, and "fragments" the fragments the meshes shaded. On SDL's offscreen driver (no DISPLAY) the swap need not wait for the frame:
// the figures in docs/performance.md are from a window under Xvfb.
//
// Without any window (no display and no offscreen GL) the benchmarks are skipped with an error
// naming the reason; run them under `xvfb-run -a ./stopgo_bench --benchmark_filter=Render`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "bench/RunningLevel.h"
#include "engine/render/Rendering.h"
#include "engine/sdl/Target.h"

using namespace Platform;

namespace {

using Clock = std::chrono::steady_clock;

using LevelRig::kFrame;
constexpr int kContestants = 60;
// Measured frames of the whole-frame benchmark: with the settling frames 4.2 s of the first green
// phase (4.5 s on this level), so the crowd runs in every measured frame.
constexpr int kRunFrames = 180;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The CPU time of the whole process, every thread's: the rasteriser's threads do most of a
// frame's work, and their CPU time holds when a busy machine stretches the wall time.
double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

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

using LevelRig::RunningLevel;

// The trivial fill: the least a frame of the window's size can cost on this driver. Made in the
// current GL context; GL state it changes is the renderer's to set again (it sets what it uses).
class FillFloor {
public:
    FillFloor() {
        static constexpr const char* kVertex =
            "void main() {\n"
            "    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
            "    gl_Position = vec4(p, 0.5, 1.0);\n"
            "}\n";
        static constexpr const char* kFragment = "out vec4 colour;\nvoid main() { colour = vec4(0.4, 0.7, 0.3, 1.0); }\n";
        m_program = glCreateProgram();
        for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, kVertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}}) {
            const GLuint shader = glCreateShader(kind);
            const char* parts[] = {Gl::kShaderPrologue, text};
            glShaderSource(shader, 2, parts, nullptr);
            glCompileShader(shader);
            glAttachShader(m_program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(m_program);
        GLint linked = 0;
        glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        m_ok = linked != 0;
        glGenVertexArrays(1, &m_vao);
    }
    ~FillFloor() {
        glDeleteVertexArrays(1, &m_vao);
        glDeleteProgram(m_program);
    }
    bool Ok() const { return m_ok; }
    void Draw(int width, int height) const {
        glViewport(0, 0, width, height);
        glClearColor(0.2f, 0.3f, 0.5f, 1.f);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glUseProgram(m_program);
        glBindVertexArray(m_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
    }
    // Wall seconds per frame of `frames` fills, each to the end of the swap.
    double Time(SdlWindow& window, int width, int height, int frames) const {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            Draw(width, height);
            window.Swap();
        }
        return Seconds(Clock::now() - start) / frames;
    }

private:
    GLuint m_program = 0, m_vao = 0;
    bool m_ok = false;
};

constexpr int kFillFrames = 120;

// "fill_ms" and "vs_fill" for a benchmark that took `seconds` a frame in `rig`'s window.
void ReportFill(benchmark::State& state, RunningLevel& rig, int width, int height, double seconds) {
    FillFloor fill;
    if (!fill.Ok()) return;
    fill.Time(*rig.window, width, height, 10);  // the driver's first use of the program
    const double floor = fill.Time(*rig.window, width, height, kFillFrames);
    state.counters["fill_ms"] = floor * 1e3;
    state.counters["vs_fill"] = floor > 0.0 ? seconds / floor : 0.0;
}

// The window's size for a benchmark's width argument: the portrait of the shipped window.
int HeightFor(int width) { return width * 16 / 9; }

// Opens the running level of 60 contestants with its renderer timed; `timed` is set to it.
bool OpenRunningLevel(RunningLevel& rig, TimedRenderer*& timed, std::string& error, int width = 540, int height = 960,
                      bool hidden = true) {
    LevelRig::Options options;
    options.contestants = kContestants;
    options.width = width;
    options.height = height;
    options.hidden = hidden;
    options.install = [&timed](std::unique_ptr<GlRenderer> gl) -> std::unique_ptr<RenderService> {
        auto wrapped = std::make_unique<TimedRenderer>(std::move(gl));
        timed = wrapped.get();
        return wrapped;
    };
    if (!LevelRig::OpenRunningLevel(rig, error, options)) return false;
    timed->TakeSeconds();
    return true;
}

// Counters shared by the benchmarks: the roster (nobody is shot in a green phase), the
// contestants running at the end (the rest are down for a second after running into an obstacle),
// the mesh renderers in the scene, and what the last frame drew: the meshes left after culling,
// what culling left out (meshes and world quads), every draw call and its triangles.
void ReportScene(benchmark::State& state, const RunningLevel& rig) {
    state.counters["contestants"] = static_cast<double>(rig.roster->characters.size());
    state.counters["contestants_running"] = rig.Running();
    int meshes = 0;
    for (MeshRenderer* m : rig.engine->FindObjectsOfType<MeshRenderer>())
        meshes += m->IsActiveAndEnabled() ? 1 : 0;
    state.counters["meshes"] = meshes;
    // One more frame, its shaded fragments counted (the count waits for the rasteriser).
    rig.gl->SetCountFragments(true);
    rig.gl->Render();
    rig.window->Swap();
    rig.gl->SetCountFragments(false);
    const GlRenderer::FrameStats& drawn = rig.gl->LastFrame();
    state.counters["fragments"] = static_cast<double>(drawn.fragments);
    state.counters["meshes_drawn"] = drawn.meshes;
    state.counters["culled"] = drawn.culled;
    state.counters["draw_calls"] = drawn.drawCalls;
    state.counters["triangles"] = static_cast<double>(drawn.triangles);
}

void BM_RenderLevelDraw(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = HeightFor(width);
    RunningLevel rig;
    TimedRenderer* renderer = nullptr;
    std::string error;
    if (!OpenRunningLevel(rig, renderer, error, width, height, state.range(1) == 0)) {
        state.SkipWithError(error.c_str());
        return;
    }
    rig.gl->SetWorldScale(static_cast<float>(state.range(2)) / 100.f);
    double swap = 0.0;
    const double cpuStart = ProcessSeconds();
    for (auto _ : state) {
        renderer->Render();
        const Clock::time_point start = Clock::now();
        rig.window->Swap();
        swap += Seconds(Clock::now() - start);
    }
    const double cpu = ProcessSeconds() - cpuStart;
    const double submit = renderer->TakeSeconds();
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["submit_ms"] = benchmark::Counter(submit * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["swap_ms"] = benchmark::Counter(swap * 1e3, benchmark::Counter::kAvgIterations);
    ReportFill(state, rig, width, height, (submit + swap) / static_cast<double>(state.iterations()));
    ReportScene(state, rig);
}
BENCHMARK(BM_RenderLevelDraw)
    ->ArgsProduct({{540, 1080}, {0, 1}, {100, 75, 60}})
    ->ArgNames({"width", "shown", "world_scale"})
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_RenderFill(benchmark::State& state) {
    Log::Console(false);
    const int width = static_cast<int>(state.range(0)), height = HeightFor(width);
    WindowConfig config;
    config.width = width;
    config.height = height;
    config.hidden = state.range(1) == 0;
    config.vsync = false;
    std::string reason;
    std::unique_ptr<SdlWindow> window = SdlWindow::Open(config, reason);
    if (!window) {
        state.SkipWithError(("no display: " + reason).c_str());
        return;
    }
    {
        FillFloor fill;
        if (!fill.Ok()) {
            state.SkipWithError("the fill's shaders do not link");
            return;
        }
        fill.Time(*window, width, height, 10);
        for (auto _ : state) fill.Time(*window, width, height, 1);
    }
    state.counters["width"] = width;
    state.counters["height"] = height;
}
BENCHMARK(BM_RenderFill)
    ->ArgsProduct({{540, 1080}, {0, 1}})
    ->ArgNames({"width", "shown"})
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same moment drawn two ways in turn, at the window size given (width; the height is twice
// it less a ninth, the portrait of the shipped window): as the game draws it ("draw_ms", Render
// and the swap) and with its meshes as one merged draw of the same triangles with the same
// shaders ("floor_ms"), the machine's floor for this picture. "vs_floor" is their ratio.
void BM_RenderLevelVsFloor(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = HeightFor(width);
    RunningLevel rig;
    TimedRenderer* renderer = nullptr;
    std::string error;
    if (!OpenRunningLevel(rig, renderer, error, width, height)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GlRenderer& gl = *rig.gl;
    gl.Render();
    gl.CaptureMergedWorld();
    double oursCpu = 0.0, floorCpu = 0.0;
    const auto drawn = [&](bool merged) {
        gl.SetDrawMerged(merged);
        const double cpuStart = ProcessSeconds();
        const Clock::time_point start = Clock::now();
        gl.Render();
        rig.window->Swap();
        (merged ? floorCpu : oursCpu) += ProcessSeconds() - cpuStart;
        return Seconds(Clock::now() - start);
    };
    double ours = 0.0, floor = 0.0;
    for (auto _ : state) {
        ours += drawn(false);
        floor += drawn(true);
    }
    state.counters["cpu_ms"] = benchmark::Counter(oursCpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["floor_cpu_ms"] = benchmark::Counter(floorCpu * 1e3, benchmark::Counter::kAvgIterations);
    gl.SetDrawMerged(false);
    gl.Render();
    rig.window->Swap();
    state.counters["draw_ms"] = benchmark::Counter(ours * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["floor_ms"] = benchmark::Counter(floor * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["vs_floor"] = floor > 0.0 ? ours / floor : 0.0;
    state.counters["width"] = width;
    state.counters["height"] = height;
    ReportScene(state, rig);
}
BENCHMARK(BM_RenderLevelVsFloor)->Arg(540)->Arg(1080)->Iterations(150)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RenderLevelFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = HeightFor(width);
    RunningLevel rig;
    TimedRenderer* renderer = nullptr;
    std::string error;
    if (!OpenRunningLevel(rig, renderer, error, width, height, state.range(1) == 0)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const bool overlap = state.range(2) != 0;
    const uint64_t framesBefore = renderer->FramesRendered();
    double frame = 0.0, swap = 0.0;
    if (overlap) {
        // As the window's loop runs a frame that runs long: each frame shown at the start of the
        // next one's drawing, the simulation between them beside the driver's work.
        rig.gl->SetPresent([&] {
            const Clock::time_point start = Clock::now();
            rig.window->Swap();
            swap += Seconds(Clock::now() - start);
        });
    }
    for (auto _ : state) {
        rig.window->PumpEvents(*rig.engine);
        const Clock::time_point start = Clock::now();
        rig.engine->Frame(kFrame);
        const Clock::time_point framed = Clock::now();
        if (!overlap) rig.window->Swap();
        frame += Seconds(framed - start);
        if (!overlap) swap += Seconds(Clock::now() - framed);
    }
    // The last frame's showing is in no iteration.
    if (overlap) rig.gl->SetPresent(nullptr);
    const double submit = renderer->TakeSeconds() - (overlap ? swap : 0.0);
    if (renderer->FramesRendered() - framesBefore != static_cast<uint64_t>(state.iterations())) {
        state.SkipWithError("the engine did not draw every frame");
        return;
    }
    state.counters["sim_ms"] = benchmark::Counter((frame - submit - (overlap ? swap : 0.0)) * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["draw_ms"] = benchmark::Counter((submit + swap) * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["swap_ms"] = benchmark::Counter(swap * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["submit_ms"] = benchmark::Counter(submit * 1e3, benchmark::Counter::kAvgIterations);
    ReportFill(state, rig, width, height, (frame + (overlap ? 0.0 : swap)) / static_cast<double>(state.iterations()));
    ReportScene(state, rig);
}
BENCHMARK(BM_RenderLevelFrame)
    ->ArgsProduct({{540, 1080}, {0, 1}, {0, 1}})
    ->ArgNames({"width", "shown", "overlap"})
    ->Iterations(kRunFrames)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
