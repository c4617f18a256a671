#pragma once
// The desktop backend for one engine: the window, the GL renderer, the pointer it feeds, the audio
// device and the true wall clock, and the frame loop that drives the engine in real time (or in
// simulated frames of a fixed length for a screenshot, so that a shot of a given frame is always
// the same).
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/sdl/Window.h"

namespace Platform {

class AudioSystem;
class Engine;
class GlRenderer;

// How long the frames of a run took to make: the engine's frame and the buffer swap, not the wait
// that holds a frame to its rate. Kept as counts in steps, so a frame costs no allocation: steps
// of 0.1 ms up to 100 ms, of 1 ms up to 1 s and of 10 ms up to 10 s (a stall still reads to the
// step, however many frames stall); frames of 10 s and more share the last step.
class FrameTimes {
public:
    static constexpr double kStep = 1e-4;  // seconds, the finest step
    static constexpr int kSteps = 2800;    // steps below 10 s; one more holds the longer frames
    void Add(double seconds);
    long Frames() const { return m_frames; }
    double Longest() const { return m_longest; }
    // The time within which `fraction` (0 to 1) of the frames were made, in seconds, to the step
    // (never more than the longest frame).
    double Percentile(double fraction) const;
    // How many frames took longer than `seconds`, to the step.
    long Over(double seconds) const;

private:
    static int StepOf(double seconds);
    // Where a step ends, in seconds (the last step: the longest frame).
    double StepEnd(int step) const;

    std::array<uint32_t, kSteps + 1> m_counts{};
    long m_frames = 0;
    double m_longest = 0.0;
};

// How long the window's loop holds one frame, at least, in seconds (0: not at all). A target
// frame rate above 0 is held as it is. Without one (-1) the game draws as fast as the display
// shows frames: the driver's vsync holds the swap to the display where it can, and the loop holds
// frames to a little above the display's refresh rate (`refreshRate`, 60 when unknown), so that
// where the swap returns at once (a software driver, a virtual display) it does not draw frames
// nobody sees, while a swap that vsync holds is never delayed further. `minFrameSeconds` (a slow
// machine's rate, to try the game at) holds longer frames still.
double FrameHoldSeconds(int targetFrameRate, int refreshRate, double minFrameSeconds);

// The part of a hold that watches the clock instead of sleeping: a sleep may overshoot by the
// scheduler's slack (tens of microseconds), so the last fraction of a millisecond is not slept.
inline constexpr double kHoldWatchSeconds = 2e-4;

// Waits until `now()` (seconds) reads `deadline`: sleeps (`sleep(seconds)`) for all of the wait
// but its last kHoldWatchSeconds, again if woken early, and only watches the clock for that last
// part, so a held frame costs a few clock reads, not a core spinning on the clock.
template <class Now, class Sleep>
void HoldUntil(double deadline, Now&& now, Sleep&& sleep) {
    for (double left = deadline - now(); left > 0.0; left = deadline - now())
        if (left > kHoldWatchSeconds) sleep(left - kHoldWatchSeconds);
}

class Desktop {
public:
    // Opens the window and sets up drawing; null with `reason` when either fails.
    static std::unique_ptr<Desktop> Open(const WindowConfig& config, const std::filesystem::path& assetsDir,
                                         std::string& reason);
    ~Desktop();

    // Gives `engine` the window's services in place of its headless ones: the renderer, the
    // pointer and the keys, and with `realTime` also the audio device (one warning and silence when none opens)
    // and the true wall clock. Call before the engine's first frame; the engine must be destroyed
    // before this backend.
    void Install(Engine& engine, bool realTime);

    // Runs real-time frames until the window is closed or the game quits, or until `maxFrames`
    // passes of the loop (when >= 0) or `maxSeconds` of the frames' unscaled time (when >= 0) have
    // passed. Each frame is measured, held as FrameHoldSeconds says, and shown with vsync.
    // While the engine has no focus the game is paused: a pass only waits for events (up to
    // 100 ms), runs no frame, and the time away is not counted into any frame.
    // In a web browser the page's own animation frames drive the loop: Run starts it and returns
    // InBackground at once, and the engine and this backend must then outlive the call (the
    // caller leaves them alive; the page ends them). Elsewhere it returns Finished when done.
    enum class RunEnd { Finished, InBackground };
    RunEnd Run(Engine& engine, long maxFrames = -1, double maxSeconds = -1.0, double minFrameSeconds = 0.0);
    // Called once, when the first frame of Run or Screenshot has been drawn and shown (for a shot
    // of one frame: drawn).
    std::function<void()> onFirstFrame;
    // The frames Run has made so far (the desktop's loop; a browser's page is not timed).
    const FrameTimes& Frames() const { return m_frameTimes; }

    // Runs `frames` simulated frames of `frameSeconds` (the first ones let the scene settle), or
    // fewer when the game quits first, and saves the last one as a PNG file of the window's size.
    // Whatever plays during those frames (a bot) is a component of the engine and runs in them.
    bool Screenshot(Engine& engine, long frames, const std::filesystem::path& file, std::string& reason,
                    double frameSeconds = 1.0 / 60.0);

    SdlWindow& Window() { return *m_window; }
    GlRenderer* Renderer() const { return m_renderer; }

private:
    Desktop() = default;
    // The halves that differ between the desktop and the browser (DesktopLoop.cpp, Browser.cpp):
    // how the sound device is opened, what keeps the prefs store's writes once written, and what
    // can vibrate.
    static void OpenAudio(AudioSystem& audio);
    static void KeepSaves(Engine& engine);
    static void OpenHaptics();
    std::unique_ptr<SdlWindow> m_window;
    std::unique_ptr<GlRenderer> m_ownedRenderer;  // until installed in an engine
    GlRenderer* m_renderer = nullptr;
    FrameTimes m_frameTimes;
    bool m_awayDrawn = false;  // the frame of no time as the focus went has been drawn
};

}  // namespace Platform
