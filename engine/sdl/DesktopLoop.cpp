#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/sdl/Desktop.h"
#include "engine/sdl/GlRenderer.h"
#include "engine/sdl/SdlAudio.h"

// The desktop's own half of the backend: the frame loop runs in Run until the game ends, the sound
// device is probed on a thread of its own, and the prefs store writes straight to the disk.
namespace Platform {

namespace {
// How long a pass without the focus waits for an event before it looks again.
constexpr int kAwayWaitMs = 100;
}  // namespace

void Desktop::OpenAudio(AudioSystem& audio) { audio.OpenOutputInBackground(std::make_unique<SdlAudioOutput>()); }

void Desktop::KeepSaves(Engine&) {}

// A desktop has nothing to vibrate.
void Desktop::OpenHaptics() {}

Desktop::RunEnd Desktop::Run(Engine& engine, long maxFrames, double maxSeconds, double minFrameSeconds) {
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    double delta = 1.0 / 60.0;  // the first frame has nothing to measure
    double elapsed = 0.0;
    bool away = false;  // the last pass found the window without the focus
    const int refreshRate = m_window->RefreshRate();
    // A frame that runs long is shown at the start of the next one's drawing, so the driver
    // finishes it (a software rasteriser fills its pixels on threads of its own) while this
    // thread simulates the next; a frame with time to spare is shown at once, as before.
    const auto swap = [this] { m_window->Swap(); };
    const auto show = [this] {
        if (m_renderer) m_renderer->PresentPending();
        else m_window->Swap();
    };
    if (m_renderer) m_renderer->SetPresent(swap);
    struct Unset {
        GlRenderer* renderer;
        ~Unset() {
            if (renderer) renderer->SetPresent(nullptr);  // shows the last frame, then swaps as before
        }
    } unset{m_renderer};
    for (long pass = 0; maxFrames < 0 || pass < maxFrames; ++pass) {
        m_window->PumpEvents(engine);
        if (m_window->QuitReceived()) {
            engine.Quit();
            return RunEnd::Finished;
        }
        if (engine.QuitRequested()) return RunEnd::Finished;
        if (!engine.HasFocus()) {
            // The game is paused while another window has the focus: no frames, and no busy loop
            // (wake for the next event, or now and then). The pass that finds the focus gone first
            // draws one frame of no time, so the window shows what the game made of the loss (a
            // level's pause page) rather than the last frame of play.
            if (!m_awayDrawn) {
                m_awayDrawn = true;
                engine.Frame(0.0);
                show();
            }
            SDL_WaitEventTimeout(nullptr, kAwayWaitMs);
            away = true;
            continue;
        }
        m_awayDrawn = false;
        if (away) {
            // The time away belongs to no frame: the first one back is a nominal frame.
            away = false;
            delta = 1.0 / 60.0;
            last = SDL_GetPerformanceCounter();
        }
        const Uint64 frameStart = SDL_GetPerformanceCounter();
        engine.Frame(delta);
        const double target = FrameHoldSeconds(engine.targetFrameRate, refreshRate, minFrameSeconds);
        const auto since = [&](Uint64 from) {
            return static_cast<double>(SDL_GetPerformanceCounter() - from) / frequency;
        };
        // Shown now where the frame has time to spare (and the first, whose showing is timed).
        if (!m_renderer || onFirstFrame || since(last) < target) show();
        const double made = since(frameStart);
        m_frameTimes.Add(made);
        // The world's resolution follows the frames' own times (not the hold's wait).
        if (m_renderer) m_renderer->AdaptWorldScale(made);
        if (onFirstFrame) std::exchange(onFirstFrame, nullptr)();
        elapsed += delta;
        if (maxSeconds >= 0.0 && elapsed >= maxSeconds) return RunEnd::Finished;

        // Hold the frame to its rate, then measure it whole.
        if (target > 0.0) {
            HoldUntil(
                target, [&] { return static_cast<double>(SDL_GetPerformanceCounter() - last) / frequency; },
                [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); });
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        // Kept to the microsecond, so that a recording of the run holds each length in a few bytes.
        delta = std::max(std::round(static_cast<double>(now - last) / frequency * 1e6) / 1e6, 1e-6);
        last = now;
    }
    return RunEnd::Finished;
}

}  // namespace Platform
