#pragma once
// Time and the application, as game code sees them through the current engine: the frame's and
// the physics step's time, the frame rate, quitting, the UTC clock and real-time delays.
#include <cstdint>
#include <functional>

#include "engine/core/Handle.h"

namespace Platform {

struct Time {
    static float DeltaTime();  // inside a physics step: the fixed step
    static float UnscaledDeltaTime();
    static float FixedDeltaTime();
    static float TimeScale();
    static void TimeScale(float s);
    static double Now();  // scaled seconds since start
    static uint64_t FrameCount();
};

struct Application {
    static int TargetFrameRate();
    static void TargetFrameRate(int fps);
    static void Quit();
    // Current UTC time in Unix seconds.
    static int64_t UtcNow();
    // Runs `fn` on the main thread after `ms` milliseconds of wall-clock time (simulated when
    // headless); skipped if `owner` is gone by then.
    static void DelayRealtime(int ms, std::function<void()> fn, Id owner = {});
};

}  // namespace Platform
