#include "platform/sdl/Desktop.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/sdl/GlRenderer.h"
#include "platform/sdl/SdlAudio.h"

namespace Platform {

namespace {
// How long a pass without the focus waits for an event before it looks again.
constexpr int kAwayWaitMs = 100;
}  // namespace

std::unique_ptr<Desktop> Desktop::Open(const WindowConfig& config, const std::filesystem::path& assetsDir,
                                       std::string& reason) {
    std::unique_ptr<Desktop> d(new Desktop());
    d->m_window = SdlWindow::Open(config, reason);
    if (!d->m_window) return nullptr;
    d->m_ownedRenderer = GlRenderer::Create(assetsDir, reason);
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
    if (AudioSystem* audio = AudioSystem::Of(engine)) audio->OpenOutputInBackground(std::make_unique<SdlAudioOutput>());
}

void Desktop::Run(Engine& engine, long maxFrames, double maxSeconds, double minFrameSeconds) {
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    double delta = 1.0 / 60.0;  // the first frame has nothing to measure
    double elapsed = 0.0;
    bool away = false;  // the last pass found the window without the focus
    for (long pass = 0; maxFrames < 0 || pass < maxFrames; ++pass) {
        m_window->PumpEvents(engine);
        if (m_window->QuitReceived()) {
            engine.Quit();
            return;
        }
        if (engine.QuitRequested()) return;
        if (!engine.HasFocus()) {
            // The game is paused while another window has the focus: no frames, and no busy loop
            // (wake for the next event, or now and then).
            SDL_WaitEventTimeout(nullptr, kAwayWaitMs);
            away = true;
            continue;
        }
        if (away) {
            // The time away belongs to no frame: the first one back is a nominal frame.
            away = false;
            delta = 1.0 / 60.0;
            last = SDL_GetPerformanceCounter();
        }
        engine.Frame(delta);
        m_window->Swap();
        if (onFirstFrame) std::exchange(onFirstFrame, nullptr)();
        elapsed += delta;
        if (maxSeconds >= 0.0 && elapsed >= maxSeconds) return;

        // Hold the frame to the target rate, if any, then measure it whole.
        const double target = std::max(engine.targetFrameRate > 0 ? 1.0 / engine.targetFrameRate : 0.0, minFrameSeconds);
        if (target > 0.0) {
            const double spent = static_cast<double>(SDL_GetPerformanceCounter() - last) / frequency;
            if (spent < target) SDL_Delay(static_cast<Uint32>((target - spent) * 1000.0));
            while (static_cast<double>(SDL_GetPerformanceCounter() - last) / frequency < target) {
            }
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        delta = std::max(static_cast<double>(now - last) / frequency, 1e-6);
        last = now;
    }
}

bool Desktop::Screenshot(Engine& engine, long frames, const std::filesystem::path& file, std::string& reason,
                         double frameSeconds) {
    frames = std::max(frames, 1L);
    for (long i = 0;; ++i) {
        m_window->PumpEvents(engine);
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
