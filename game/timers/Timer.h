#pragma once
// The level's countdown clock: counts its time down in the physics steps, shows what is left as
// text, fills an image with the elapsed share (coloured from a gradient), and once the time is up
// writes a log line, starts the clock's pulsing scale animation and calls its end event and end
// callback, once.
// Its last seconds are a warning: the digits turn their warning colour, and at every whole second
// left they tick and pulse; the end sounds the buzzer and calls what the scene binds to it.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Event.h"
#include "engine/ui/Graphics.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

namespace Platform {
class AudioSource;
}
class ScaleAnimation;

// How the remaining time is laid out; the leading field of each layout has no upper bound.
enum class CountdownFormatting {
    DaysHoursMinutesSeconds = 0,
    HoursMinutesSeconds = 1,
    MinutesSeconds = 2,
    Seconds = 3,
};

class Timer : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    CountdownFormatting countdownFormatting = CountdownFormatting::MinutesSeconds;
    bool showMilliseconds = true;         // the text ends with a field of hundredths
    double countdownTime = 600.0;         // seconds counted down
    Platform::Ref<ScaleAnimation> holder;  // pulses the clock once the time is up; disabled until then
    Platform::Ref<Platform::Text> countdownText;
    Platform::Ref<Platform::Image> fill;   // fill amount: elapsed share; colour from `color`
    Platform::Gradient color;              // read at the fill amount (0 at the start, 1 at the end)
    // The last seconds (0: no warning): the digits take `warningColor`, and as each whole second of
    // them is reached `tick` plays and the digits pulse.
    float warningTime = 0.f;
    Platform::Color warningColor{1.f, 0.29f, 0.29f, 1.f};
    Platform::Ref<Platform::AudioSource> tick;
    Platform::Ref<Platform::AudioSource> buzzer;  // played when the time is up
    // Calls bound in scene data, made when the time is up, before the end callback: the clock's
    // pulse (enabling its scale animation), the light cycle's time-up.
    Platform::Event onCountdownEnd;

    // ---- state ---------------------------------------------------------------------------
    double countdownInternal = 0.0;  // seconds left
    bool countdownOver = false;      // the end has been handled
    bool countDown = false;          // counting now
    std::function<void()> onTimerEndAction;  // called once when the time is up; may be empty

    // Starts (or resumes) counting; returns the clock so the caller can chain OnEnd.
    Timer& CountDownBegan();
    // Sets the end callback, replacing any earlier one.
    void OnEnd(std::function<void()> _action);
    void Pause();
    void Continue();

    void Start() override;
    void FixedUpdate() override;

private:
    // The warning of the step that took the time from `before` to `after`.
    void Warn(double before, double after);

    // The remaining time as text in one of the layouts (an unknown layout gives an empty text).
    std::string FormatTime(double time, CountdownFormatting formatting, bool includeMilliseconds);
};
