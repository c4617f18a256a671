#include "engine/sdl/Limiter.h"

#include <algorithm>
#include <cmath>

namespace Platform {

Limiter::Limiter(int frequency, int channels, float ceiling, float holdSeconds, float releaseSeconds)
    : m_channels(std::max(channels, 1)),
      m_ceiling(ceiling),
      m_holdFrames(static_cast<size_t>(std::max(0.f, holdSeconds) * static_cast<float>(std::max(frequency, 1)))),
      // `releaseSeconds` after a cut, about a third of it is left (a time constant).
      m_release(1.f - std::exp(-1.f / (std::max(releaseSeconds, 1e-3f) * static_cast<float>(std::max(frequency, 1))))) {}

void Limiter::Process(float* samples, size_t frames) {
    for (size_t f = 0; f < frames; ++f) {
        float* frame = samples + f * static_cast<size_t>(m_channels);
        float peak = 0.f;
        for (int c = 0; c < m_channels; ++c) peak = std::max(peak, std::abs(frame[c]));
        // The most this frame may be given and stay within the ceiling.
        const float allowed = peak > m_ceiling ? m_ceiling / peak : 1.f;
        if (allowed < m_gain) {
            m_gain = allowed;  // down at once
            m_held = 0;
        } else if (m_held < m_holdFrames) {
            ++m_held;
        } else {
            // Up smoothly, never past what this frame allows: the gain only rises toward `allowed`.
            m_gain = std::min(allowed, m_gain + (1.f - m_gain) * m_release);
        }
        // (The clamp only takes off what rounding leaves over the ceiling.)
        for (int c = 0; c < m_channels; ++c) frame[c] = std::clamp(frame[c] * m_gain, -m_ceiling, m_ceiling);
    }
}

}  // namespace Platform
