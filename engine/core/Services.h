#pragma once
// The seams of the frame loop where something really varies: the renderer (the window's, or none
// headless) and the wall clock (true in a window, simulated headless). The engine's own subsystems
// (input, physics, animation, tweens, audio, the UI's event system) are concrete classes it owns;
// their own seams are the pointer source, the key source and the audio output.
#include <cstdint>

namespace Platform {

class RenderService {
public:
    virtual ~RenderService() = default;
    virtual void Render() = 0;
};

// The clock behind real-time delays: the true wall clock in a window, a simulated one headless.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual double Now() const = 0;                 // seconds
    virtual void Advance(double /*unscaledDt*/) {}  // called once per frame
};

class SimulatedWallClock : public WallClock {
public:
    double Now() const override { return m_now; }
    void Advance(double dt) override { m_now += dt; }

private:
    double m_now = 0.0;
};

class SystemWallClock : public WallClock {
public:
    SystemWallClock();
    double Now() const override;

private:
    int64_t m_startNs;
};

// Current UTC time in Unix seconds.
int64_t UtcNowSeconds();

}  // namespace Platform
