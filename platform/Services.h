#pragma once
// The services that plug into the frame loop. The engine calls each at its place in the frame (see
// Engine::Frame); a service that is not installed is skipped, so core tests run without them.
#include <cstdint>

namespace Platform {

class InputService {
public:
    virtual ~InputService() = default;
    // Phase 1: sample the pointer for this frame.
    virtual void BeginFrame(double unscaledDelta) = 0;
};

class PhysicsService {
public:
    virtual ~PhysicsService() = default;
    // Phase 2, once per fixed step: advance the simulation by `dt` and gather contact/trigger events.
    virtual void Step(float dt) = 0;
    // Phase 2, right after Step: deliver the gathered events to components.
    virtual void DispatchEvents() = 0;
};

class AnimationService {
public:
    virtual ~AnimationService() = default;
    virtual void Update(float dt) = 0;
};

class TweenService {
public:
    virtual ~TweenService() = default;
    virtual void Update(float dt, float unscaledDt) = 0;
};

class AudioService {
public:
    virtual ~AudioService() = default;
    virtual void Update(float unscaledDt) = 0;
    // While the application has no focus: every sound holds where it is; false resumes what was
    // playing.
    virtual void Suspended(bool /*suspended*/) {}
};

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
