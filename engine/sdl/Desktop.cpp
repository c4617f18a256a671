#include "engine/sdl/Desktop.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <utility>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/Services.h"
#include "engine/core/Threads.h"
#include "engine/input/Input.h"
#include "engine/sdl/GlRenderer.h"
#include "engine/sdl/SdlAudio.h"

namespace Platform {

namespace {
// The three ranges of FrameTimes' steps: where each starts, its step, and its first step's index.
struct StepRange {
    double from, step;
    int first;
};
constexpr StepRange kRanges[] = {{0.0, 1e-4, 0}, {0.1, 1e-3, 1000}, {1.0, 1e-2, 1900}};
constexpr double kRangesEnd = 10.0;
}  // namespace

int FrameTimes::StepOf(double seconds) {
    if (!(seconds < kRangesEnd)) return kSteps;
    int r = 2;
    while (r > 0 && seconds < kRanges[r].from) --r;
    const StepRange& range = kRanges[r];
    const int last = r == 2 ? kSteps - 1 : kRanges[r + 1].first - 1;
    return std::clamp(range.first + static_cast<int>((seconds - range.from) / range.step), range.first, last);
}

double FrameTimes::StepEnd(int step) const {
    if (step >= kSteps) return m_longest;
    int r = 2;
    while (step < kRanges[r].first) --r;
    return kRanges[r].from + (step - kRanges[r].first + 1) * kRanges[r].step;
}

void FrameTimes::Add(double seconds) {
    ++m_counts[static_cast<size_t>(StepOf(seconds))];
    ++m_frames;
    m_longest = std::max(m_longest, seconds);
}

double FrameTimes::Percentile(double fraction) const {
    if (m_frames == 0) return 0.0;
    const auto wanted = static_cast<long>(std::ceil(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(m_frames)));
    long seen = 0;
    for (int step = 0; step <= kSteps; ++step) {
        seen += m_counts[static_cast<size_t>(step)];
        if (seen >= std::max(wanted, 1L)) return std::min(StepEnd(step), m_longest);
    }
    return m_longest;
}

long FrameTimes::Over(double seconds) const {
    // Steps that lie wholly above `seconds`: from the first that starts at or after it.
    int first = StepOf(seconds);
    const double start = first == 0 ? 0.0 : StepEnd(first - 1);
    if (first < kSteps && start < seconds - 1e-12) ++first;
    long n = 0;
    for (int step = first; step <= kSteps; ++step) n += m_counts[static_cast<size_t>(step)];
    return n;
}

double FrameHoldSeconds(int targetFrameRate, int refreshRate, double minFrameSeconds) {
    // Two frames a second above the display's rate: its own sync, where it holds, comes first.
    constexpr int kAboveDisplay = 2;
    const int display = refreshRate > 0 ? refreshRate : 60;
    const double hold = targetFrameRate > 0 ? 1.0 / targetFrameRate : 1.0 / (display + kAboveDisplay);
    return std::max(hold, minFrameSeconds);
}

std::unique_ptr<Desktop> Desktop::Open(const WindowConfig& config, const std::filesystem::path& assetsDir,
                                       std::string& reason) {
    std::unique_ptr<Desktop> d(new Desktop());
    // Opening the window (connecting to the display, loading the GL driver) keeps this thread
    // busy for most of the start: meanwhile other threads decode the sprites and find the font.
    GlRenderer::Prepared prepared;
    // Only the sprites the scenes can show: the folder holds more. (Without threads nothing is
    // decoded ahead; the renderer decodes each sprite when first drawn.)
    if (kHasThreads) prepared.sprites = std::make_unique<SpriteDecoder>(assetsDir, SpriteDecoder::NamedByScenes(assetsDir));
    std::future<FontLookup> font = StartAside([] { return FindFont(); });
    d->m_window = SdlWindow::Open(config, reason);
    if (!d->m_window) return nullptr;
    prepared.font = font.get();
    d->m_ownedRenderer = GlRenderer::Create(assetsDir, reason, std::move(prepared));
    if (!d->m_ownedRenderer) return nullptr;
    d->m_renderer = d->m_ownedRenderer.get();
    return d;
}

Desktop::~Desktop() = default;

void Desktop::Install(Engine& engine, bool realTime) {
    if (m_ownedRenderer) engine.InstallRenderer(std::move(m_ownedRenderer));
    InputSystem* in = InputSystem::Of(engine);
    if (in) {
        in->SetSource(m_window->Pointer().Source());
    } else {
        auto owned = std::make_unique<InputSystem>(m_window->Pointer().Source());
        in = owned.get();
        engine.InstallInput(std::move(owned));
    }
    in->SetKeySource(m_window->Keys().Source());
    if (!realTime) return;
    engine.InstallWallClock(std::make_unique<SystemWallClock>());
    // The device is probed off the path to the first frame: the game starts silent and the sound
    // comes in, where it is by then, once the device is open.
    if (AudioSystem* audio = AudioSystem::Of(engine)) OpenAudio(*audio);
    KeepSaves(engine);
    OpenHaptics();
}

bool Desktop::Screenshot(Engine& engine, long frames, const std::filesystem::path& file, std::string& reason,
                         double frameSeconds) {
    frames = std::max(frames, 1L);
    for (long i = 0;; ++i) {
        // Simulated frames: another window taking the focus must not pause the game in them.
        m_window->PumpEvents(engine, /*followFocus=*/false);
        engine.Frame(frameSeconds);
        // The frame just drawn is the one saved: the last asked for, or the last before the game
        // quit (a bot that has played its levels), never one already swapped away.
        if (i + 1 >= frames || engine.QuitRequested()) break;
        m_window->Swap();
        if (onFirstFrame) std::exchange(onFirstFrame, nullptr)();
    }
    if (onFirstFrame) std::exchange(onFirstFrame, nullptr)();  // the one frame, drawn but kept
    if (!m_renderer) {
        reason = "no renderer";
        return false;
    }
    return m_renderer->SaveFrame(file, reason);
}

}  // namespace Platform
