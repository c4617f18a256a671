#pragma once
// A countdown in whole seconds with begin, change, pause and end callbacks. It shows the seconds
// left as minutes:seconds on a screen text and as the fill of an image. Set up by chaining:
//   timer.SetDuration(30).OnChange(...).OnEnd(...);  timer.Begin();
// Every end (and creation) resets it, clearing the callbacks: set them again before the next run.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"

namespace Platform {
class Image;
class Text;
}  // namespace Platform

class TimeManager : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Ref<Platform::Image> uiFillImage;  // fill: the share of the duration still left
    Platform::Ref<Platform::Text> uiText;        // the seconds left as minutes:seconds

    // ---- state ---------------------------------------------------------------------------
    int remainingDuration = 0;  // seconds left
    std::function<void()> onTimerBeginAction;
    std::function<void(int)> onTimerChangeAction;  // each tick, with the seconds left before it
    std::function<void()> onTimerEndAction;
    std::function<void(bool)> onTimerPauseAction;  // with the new pause state

    // The duration last set, in seconds; 0 after a reset.
    int Duration() const { return m_Duration; }
    // While paused, ticks change nothing.
    bool IsPaused() const { return m_IsPaused; }

    TimeManager& SetDuration(int seconds);
    TimeManager& OnBegin(std::function<void()> action);
    TimeManager& OnChange(std::function<void(int)> action);
    TimeManager& OnEnd(std::function<void()> action);
    TimeManager& OnPause(std::function<void(bool)> action);

    // Starts counting, with a tick at once; a countdown already running is dropped without its end.
    void Begin();
    void SetPaused(bool paused);
    // Ends now: the end callback, then a reset.
    void End();

    void Awake() override;
    void OnDestroy() override;

private:
    void ResetTimer();
    void UpdateUI(int seconds);
    Platform::Sequence UpdateTimer();

    // Calls a callback from a moved-out copy, so that it may replace itself, end or reset the
    // timer while it runs; it goes back in its slot unless it was replaced or the timer reset.
    template <class F, class... A>
    void Invoke(F& slot, A... args);

    int m_Duration = 0;
    bool m_IsPaused = false;
    unsigned m_Resets = 0;
};
