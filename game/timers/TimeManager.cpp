/*
 * Runs a one-second countdown as a sequence over remainingDuration, passing each value to the
 * change callback and then to the text and fill image. Set the duration and callbacks before
 * Begin, which starts the loop. When the count runs out the loop calls End, whose reset empties
 * every callback slot and bumps m_Resets so that Invoke can tell a reset happened.
 */
#include "game/timers/TimeManager.h"

#include <cstdio>
#include <utility>

#include "engine/ui/Graphics.h"
#include "engine/scene/Registry.h"

using namespace Platform;

template <class F, class... A>
void TimeManager::Invoke(F& slot, A... args) {
    if (!slot) return;
    F call = std::move(slot);
    slot = nullptr;
    const unsigned resets = m_Resets;
    call(args...);
    // A callback that calls End moves m_Resets from, say, 4 to 5, so it is not put back into the
    // slot the reset just cleared.
    if (resets == m_Resets && !slot) slot = std::move(call);
}

void TimeManager::Awake() { ResetTimer(); }

void TimeManager::OnDestroy() { StopAllSequences(); }

TimeManager& TimeManager::SetDuration(int seconds) {
    m_Duration = seconds;
    remainingDuration = seconds;
    return *this;
}

TimeManager& TimeManager::OnBegin(std::function<void()> action) {
    onTimerBeginAction = std::move(action);
    return *this;
}
TimeManager& TimeManager::OnChange(std::function<void(int)> action) {
    onTimerChangeAction = std::move(action);
    return *this;
}
TimeManager& TimeManager::OnEnd(std::function<void()> action) {
    onTimerEndAction = std::move(action);
    return *this;
}
TimeManager& TimeManager::OnPause(std::function<void(bool)> action) {
    onTimerPauseAction = std::move(action);
    return *this;
}

void TimeManager::Begin() {
    Invoke(onTimerBeginAction);
    // Stopped first, since two loops would both count down the same remainingDuration.
    StopAllSequences();
    StartSequence(UpdateTimer());
}

void TimeManager::SetPaused(bool paused) {
    m_IsPaused = paused;
    Invoke(onTimerPauseAction, paused);
}

void TimeManager::End() {
    Invoke(onTimerEndAction);
    ResetTimer();
}

void TimeManager::ResetTimer() {
    if (Text* t = uiText.Get()) t->text = "00:00";
    if (Image* i = uiFillImage.Get()) i->FillAmount(0.f);
    m_Duration = 0;
    remainingDuration = 0;
    onTimerBeginAction = nullptr;
    onTimerChangeAction = nullptr;
    onTimerEndAction = nullptr;
    onTimerPauseAction = nullptr;
    m_IsPaused = false;
    ++m_Resets;
}

void TimeManager::UpdateUI(int seconds) {
    if (Text* t = uiText.Get()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 60, seconds % 60);
        t->text = buf;
    }
    if (Image* i = uiFillImage.Get()) {
        // With 30 of 40 seconds left the fill is 0.75; the zero test avoids dividing by the
        // duration a reset leaves.
        const float share = m_Duration == 0 ? 0.f : static_cast<float>(seconds) / static_cast<float>(m_Duration);
        i->FillAmount(share < 0.f ? 0.f : (share > 1.f ? 1.f : share));
    }
}

Sequence TimeManager::UpdateTimer() {
    for (;;) {
        // A duration of 3 ticks 3, 2, 1 and ends three seconds after the first tick. Below zero
        // counts too: a change callback that calls End leaves 0, which the decrement turns into
        // -1.
        if (remainingDuration <= 0) {
            End();
            co_return;
        }
        if (!m_IsPaused) {
            Invoke(onTimerChangeAction, remainingDuration);
            UpdateUI(remainingDuration);
            remainingDuration = remainingDuration - 1;
        }
        co_await WaitSeconds{1.f};
    }
}

SG_REGISTER_COMPONENT(TimeManager, [](auto& t) {
    t.Field("uiFillImage", &TimeManager::uiFillImage);
    t.Field("uiText", &TimeManager::uiText);
    t.Op("SetDuration", &TimeManager::SetDuration);
    t.Op("Begin", &TimeManager::Begin);
    t.Op("SetPaused", &TimeManager::SetPaused);
    t.Op("End", &TimeManager::End);
});
