#pragma once
// Sequences: timed routines written as C++20 coroutines and owned by a component. Starting one runs
// its first step at once, up to its first wait; the frame loop resumes it after the wait:
//   co_await WaitSeconds{2.f};   seconds of scaled game time, checked once per frame
//   co_await WaitFrame{};        the next frame
//   co_await WaitFixed{};        after the next physics step
// Stopping a sequence (or all of a component's, or deactivating/destroying its object) destroys it:
// it never resumes. A member coroutine may use `this` freely; a lambda coroutine must not capture.
#include "engine/core/Coroutine.h"
#include <cstdint>
#include <exception>
#include <utility>

namespace Platform {

struct WaitSeconds {
    float seconds;
};
struct WaitFrame {};
struct WaitFixed {};

enum class WaitKind : uint8_t { None, Seconds, Frame, Fixed };

class Sequence {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double resumeAt = 0.0;     // scaled time, for WaitSeconds
        uint64_t issuedFrame = 0;  // frame count when the wait began
        uint64_t issuedStep = 0;   // physics step count when the wait began
        std::exception_ptr error;

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always await_transform(WaitSeconds w);
        std::suspend_always await_transform(WaitFrame);
        std::suspend_always await_transform(WaitFixed);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : m_handle(h) {}
    Sequence(Sequence&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (m_handle) m_handle.destroy();
            m_handle = std::exchange(o.m_handle, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() {
        if (m_handle) m_handle.destroy();
    }
    Handle Release() { return std::exchange(m_handle, {}); }

private:
    Handle m_handle;
};

// Names a running sequence; reads as not running once it has ended or been stopped.
struct SequenceRef {
    uint32_t index = 0;  // slot + 1
    uint32_t generation = 0;
    bool IsNull() const { return index == 0; }
    friend bool operator==(const SequenceRef&, const SequenceRef&) = default;
};

}  // namespace Platform
