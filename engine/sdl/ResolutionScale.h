#pragma once
// How finely the 3D world is drawn: each side of the window times a scale, chosen from the frames'
// own times to hold the frame budget. The rasteriser's cost grows with the pixels it fills (the
// square of the scale), so a frame that runs long is drawn coarser and a frame with room to spare
// finer again. Decisions are taken on the median of a run of frames, one step at a time, and a
// step up is taken only where the frame, made finer, would still keep well inside the budget:
// the scale does not pump between two steps. It never goes below a floor that keeps the picture
// sharp (a share of the window, and a least width in pixels), nor above the window's own pixels.
// Each step down is judged by the frames after it: where they did not get quicker by at least a
// quarter of what the fewer pixels promise, against the step before and against the window's own
// resolution (a driver whose cost is not in the pixels, or whose extra pass to upscale costs what
// it saves), the scale goes back and stays for the run.
#include <algorithm>
#include <array>
#include <cmath>

namespace Platform {

class ResolutionScale {
public:
    struct Settings {
        double budget = 0.012;      // seconds a frame may take, the median of a run
        double raiseBelow = 0.8;    // a step up only where the finer frame stays within this share
        float step = 0.1f;          // of the scale
        float floor = 0.6f;         // the least scale
        int leastWidth = 480;       // pixels: the world is never drawn narrower (unless the window is)
    };
    static constexpr int kRun = 30;  // frames a decision looks at

    ResolutionScale() = default;
    explicit ResolutionScale(Settings settings) : m_settings(settings) {}

    // The scale for a window `width` pixels wide.
    float Scale() const { return m_scale; }
    float Floor(int width) const {
        const float least = width > 0 ? static_cast<float>(m_settings.leastWidth) / static_cast<float>(width) : 1.f;
        return std::clamp(std::max(m_settings.floor, least), 0.f, 1.f);
    }

    // One frame's own time (its making, not a wait that held it), in a window `width` pixels wide.
    void Add(double seconds, int width) {
        m_run[static_cast<size_t>(m_count++)] = seconds;
        if (m_count < kRun) return;
        m_count = 0;
        std::array<double, kRun> sorted = m_run;
        std::nth_element(sorted.begin(), sorted.begin() + kRun / 2, sorted.end());
        const double median = sorted[kRun / 2];
        const float floor = Floor(width);
        if (m_scale < floor) m_scale = floor;
        if (m_settle > 0) {
            --m_settle;  // the run after a change shows the new scale only in part
            return;
        }
        if (m_judging) {
            // Against the step before, and against the window's own resolution: the upscale's
            // pass is paid at every scale below 1, so steps that each gain can still add up to a
            // loss.
            m_judging = false;
            const auto paid = [&](double before, float from) {
                return median < before * (1.0 - 0.25 * (1.0 - (m_scale * m_scale) / (from * from)));
            };
            const bool overFull = !paid(m_atFull, 1.f);
            if (overFull || !paid(m_before, m_previous)) {
                m_scale = overFull ? 1.f : m_previous;
                m_noGain = true;
                m_settle = 1;
                return;
            }
        }
        float next = m_scale;
        if (median > m_settings.budget) {
            if (!m_noGain) next = std::max(floor, m_scale - m_settings.step);
            if (next < m_scale) {
                m_judging = true;
                m_before = median;
                m_previous = m_scale;
                if (m_scale == 1.f) m_atFull = median;
            }
        } else if (m_scale < 1.f) {
            const float up = std::min(1.f, m_scale + m_settings.step);
            const double finer = median * (up * up) / (m_scale * m_scale);
            if (finer < m_settings.budget * m_settings.raiseBelow) next = up;
        }
        if (next != m_scale) {
            m_scale = next;
            m_settle = 1;
        }
    }

private:
    Settings m_settings;
    float m_scale = 1.f;
    std::array<double, kRun> m_run{};
    int m_count = 0;
    int m_settle = 0;
    // The last step down, to be judged: the median before it and the scale it left; the median
    // at the window's own resolution, before the first step.
    bool m_judging = false;
    double m_before = 0.0, m_atFull = 0.0;
    float m_previous = 1.f;
    bool m_noGain = false;  // a step down did not pay: no more of them
};

}  // namespace Platform
