#pragma once
// The master limiter of the desktop's sound. The mixer adds every voice up in 32-bit float, where
// the sum may go past full scale (two gunshots and a cannon ball at once do); before the device
// gets it, the limiter turns the whole mix down just enough to keep every sample within `ceiling`,
// at once where a peak comes, holds that gain a moment and brings it back up smoothly. Nothing is
// delayed (no look-ahead), and a mix that stays under the ceiling passes untouched.
#include <cstddef>

namespace Platform {

class Limiter {
public:
    // `frequency` in sample frames per second; `channels` samples per frame.
    Limiter(int frequency, int channels, float ceiling = 0.89f, float holdSeconds = 0.05f, float releaseSeconds = 0.25f);

    // Limits `frames` interleaved frames in place.
    void Process(float* samples, size_t frames);

    float Ceiling() const { return m_ceiling; }
    // The gain applied to the last frame (1: none).
    float Gain() const { return m_gain; }

private:
    int m_channels;
    float m_ceiling;
    size_t m_holdFrames;
    float m_release;  // per frame, the share of the way back to full gain
    float m_gain = 1.f;
    size_t m_held = 0;  // frames the gain has been held since its last cut
};

}  // namespace Platform
