#include "game/timers/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/audio/Audio.h"
#include "engine/core/Time.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "game/tween/ScaleAnimation.h"
#include "engine/animation/Tween.h"

using namespace Platform;

namespace {

// The longest time the clock counts down and shows (some 2.9 billion years): its hundredths, the
// finest field of the text, still fit the 64-bit whole numbers the text is made from.
constexpr double kLongestCountdown = 9.0e16;
// A warning tick's pulse: the digits jump to this scale and ease back to their own.
constexpr float kPulseScale = 1.35f;
constexpr float kPulseSeconds = 0.4f;

}  // namespace

Timer& Timer::CountDownBegan() {
    countDown = true;
    return *this;
}

void Timer::OnEnd(std::function<void()> _action) { onTimerEndAction = std::move(_action); }

void Timer::Pause() { countDown = false; }

void Timer::Continue() { countDown = true; }

void Timer::Start() {
    if (countdownTime > kLongestCountdown) {
        char shown[128];
        std::snprintf(shown, sizeof shown, "%g s is more than the clock can show; it counts down from %g s",
                      countdownTime, kLongestCountdown);
        Log::Warning("Timer on '" + gameObject().Name() + "': countdownTime " + shown);
        countdownTime = kLongestCountdown;
    }
    countdownInternal = countdownTime;
}

void Timer::FixedUpdate() {
    if (!countDown) return;

    // The remaining time is tested before it is reduced: the step that reaches zero still shows the
    // zero text, and the end is handled in the next counting step.
    if (countdownInternal > 0.0) {
        const double before = countdownInternal;
        countdownInternal = std::max(0.0, countdownInternal - static_cast<double>(Time::DeltaTime()));
        if (Text* t = countdownText.Get()) t->text = FormatTime(countdownInternal, countdownFormatting, showMilliseconds);
        Warn(before, countdownInternal);
        if (Image* img = fill.Get()) {
            const float elapsed = static_cast<float>(countdownTime - countdownInternal) / static_cast<float>(countdownTime);
            img->FillAmount(std::clamp(elapsed, 0.f, 1.f));
            img->color = color.Evaluate(img->FillAmount());
        }
        return;
    }

    if (countdownOver) return;
    countdownOver = true;
    Log::Info("Countdown has finished running...");
    if (ScaleAnimation* pulse = holder.Get()) pulse->Enabled(true);
    if (AudioSource* sound = buzzer.Get()) sound->Play();
    onCountdownEnd.Invoke();
    // A copy runs, so a callback that sets a new end callback does not destroy itself mid-call.
    if (auto action = onTimerEndAction) action();
}

void Timer::Warn(double before, double after) {
    if (!(warningTime > 0.f) || after > static_cast<double>(warningTime)) return;
    Text* digits = countdownText.Get();
    if (digits) digits->color = warningColor;
    // A whole second of the warning reached in this step (1 and up: zero is the buzzer's). A clock
    // started inside its warning ticks from the next whole second down.
    const double reached = std::ceil(after);
    if (reached < 1.0 || reached >= before || reached > static_cast<double>(warningTime)) return;
    if (AudioSource* sound = tick.Get()) sound->Play();
    if (digits) {
        Transform& t = digits->transform();
        Tweens::Kill(t);
        t.LocalScale(Vec3(kPulseScale));
        Tweens::Scale(t, Vec3(1.f), kPulseSeconds).SetEase(Ease::OutQuad);
    }
}

namespace {

// Appends "{n:00}": at least two digits, zero-padded on the left, all digits kept.
void AppendField(std::string& out, int64_t value, bool separator) {
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, separator ? ":%02lld" : "%02lld", static_cast<long long>(value));
    out.append(buf, static_cast<size_t>(n));
}

}  // namespace

std::string Timer::FormatTime(double time, CountdownFormatting formatting, bool includeMilliseconds) {
    // Kept within what the whole-number fields hold, whoever set the time left.
    time = std::min(time, kLongestCountdown);
    const auto s = static_cast<int64_t>(time);                // whole seconds, toward zero
    const int64_t c = static_cast<int64_t>(time * 100.0) % 100;  // hundredths
    const int64_t days = s / 86400;
    const int64_t hourOfDay = (s / 3600) % 24;
    const int64_t allHours = s / 3600;
    const int64_t minuteOfHour = (s / 60) % 60;
    const int64_t allMinutes = s / 60;
    const int64_t second = s % 60;

    std::string out;
    switch (formatting) {
        case CountdownFormatting::DaysHoursMinutesSeconds:
            AppendField(out, days, false);
            AppendField(out, hourOfDay, true);
            AppendField(out, minuteOfHour, true);
            AppendField(out, second, true);
            break;
        case CountdownFormatting::HoursMinutesSeconds:
            AppendField(out, allHours, false);
            AppendField(out, minuteOfHour, true);
            AppendField(out, second, true);
            break;
        case CountdownFormatting::MinutesSeconds:
            AppendField(out, allMinutes, false);
            AppendField(out, second, true);
            break;
        case CountdownFormatting::Seconds:
            AppendField(out, s, false);
            break;
        default:
            return out;
    }
    if (includeMilliseconds) AppendField(out, c, true);
    return out;
}

SG_REGISTER_COMPONENT(Timer, [](auto& t) {
    Registry::Enum<CountdownFormatting>({
        {"DaysHoursMinutesSeconds", CountdownFormatting::DaysHoursMinutesSeconds},
        {"HoursMinutesSeconds", CountdownFormatting::HoursMinutesSeconds},
        {"MinutesSeconds", CountdownFormatting::MinutesSeconds},
        {"Seconds", CountdownFormatting::Seconds},
    });
    t.Field("countdownFormatting", &Timer::countdownFormatting);
    t.Field("showMilliseconds", &Timer::showMilliseconds);
    t.Field("countdownTime", &Timer::countdownTime);
    t.Field("holder", &Timer::holder);
    t.Field("countdownText", &Timer::countdownText);
    t.Field("fill", &Timer::fill);
    t.Field("color", &Timer::color);
    t.Field("warningTime", &Timer::warningTime);
    t.Field("warningColor", &Timer::warningColor);
    t.Field("tick", &Timer::tick);
    t.Field("buzzer", &Timer::buzzer);
    t.Field("onCountdownEnd", &Timer::onCountdownEnd);
    t.Op("CountDownBegan", &Timer::CountDownBegan);
    t.Op("Pause", &Timer::Pause);
    t.Op("Continue", &Timer::Continue);
});
