// The seconds timer: one tick at once and one per second, the minutes:seconds text and the fill,
// the end and its reset, pausing, restarting while counting, and ending from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/UI.h"
#include "game/timers/TimeManager.h"

using namespace Platform;

namespace {

// Shared setup: one timer wired to a text and a filled image on a separate object, plus a log of
// callback names in call order. Comparing the whole log checks order and count together, so an
// extra or missing tick fails the test.
struct TimeManagerFixture : ::testing::Test {
    Engine engine;
    TimeManager* timer = nullptr;
    Text* text = nullptr;
    Image* fill = nullptr;
    std::vector<std::string> events;

    void SetUp() override {
        Log::Console(false);
        GameObject& ui = engine.CreateObject("ui");
        text = ui.AddComponent<Text>();
        fill = ui.AddComponent<Image>();
        timer = engine.CreateObject("timer").AddComponent<TimeManager>();
        timer->uiText = text;
        timer->uiFillImage = fill;
    }
    // Seconds of game time in frames of 1/60 s.
    void Seconds(double s) {
        // Adding 0.5 rounds to the nearest frame, so a product that lands just under a whole
        // number does not lose a frame to the cast: 1.5 s gives 90 frames.
        const int n = static_cast<int>(s * 60.0 + 0.5);
        for (int i = 0; i < n; ++i) engine.Frame(1.0 / 60);
    }
    // Returns the timer so that a test can chain SetDuration and Begin. The end's reset drops
    // these callbacks, so a test that wants events from a later run has to wire them again.
    TimeManager& Wire() {
        return timer->OnBegin([this] { events.push_back("begin"); })
            .OnChange([this](int s) { events.push_back("change " + std::to_string(s)); })
            .OnEnd([this] { events.push_back("end"); })
            .OnPause([this](bool p) { events.push_back(p ? "pause" : "resume"); });
    }
};

TEST_F(TimeManagerFixture, CreationResets) {
    text->text = "junk";
    GameObject& o = engine.CreateObject("second");
    // Switched off while the fields are set, so the text and image are already in place when
    // activation resets them; the junk text then turns into 00:00.
    o.SetActive(false);
    auto* t = o.AddComponent<TimeManager>();
    t->uiText = text;
    t->uiFillImage = fill;
    o.SetActive(true);
    EXPECT_EQ(text->text, "00:00");
    EXPECT_EQ(fill->FillAmount(), 0.f);
    EXPECT_EQ(t->Duration(), 0);
    EXPECT_FALSE(t->IsPaused());
}

TEST_F(TimeManagerFixture, CountsDownOncePerSecondAndEndsWithAReset) {
    // The duration has to be set before Begin, which makes the first tick itself: 3 is shown and
    // reported before a frame has run.
    Wire().SetDuration(3).Begin();
    EXPECT_EQ(text->text, "00:03");
    EXPECT_FLOAT_EQ(fill->FillAmount(), 1.f);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "change 3"}));
    Seconds(0.5);
    EXPECT_EQ(text->text, "00:03");
    Seconds(0.5);
    EXPECT_EQ(text->text, "00:02");
    // The fill is the shown count over the duration, here 2 of 3.
    EXPECT_FLOAT_EQ(fill->FillAmount(), 2.f / 3.f);
    Seconds(1);
    EXPECT_EQ(text->text, "00:01");
    EXPECT_FLOAT_EQ(fill->FillAmount(), 1.f / 3.f);
    Seconds(1);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "change 3", "change 2", "change 1", "end"}))
        << "never a change with 0";
    EXPECT_EQ(text->text, "00:00");
    EXPECT_EQ(fill->FillAmount(), 0.f);
    EXPECT_EQ(timer->Duration(), 0);
    EXPECT_EQ(timer->remainingDuration, 0);

    // The reset cleared the callbacks: a new run without setting them again is silent.
    events.clear();
    timer->SetDuration(1).Begin();
    Seconds(2);
    EXPECT_TRUE(events.empty());
}

TEST_F(TimeManagerFixture, TextShowsMinutesAndSecondsWithoutAnUpperBound) {
    const struct {
        int seconds;
        const char* shown;
    } cases[] = {{75, "01:15"}, {600, "10:00"}, {6000, "100:00"}, {59, "00:59"}, {61, "01:01"}, {5, "00:05"}};
    // No frame runs between the cases, so each Begin takes over from a countdown still in
    // progress. Minutes do not wrap into hours: 6000 s is 100 minutes.
    for (auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        timer->SetDuration(c.seconds).Begin();
        EXPECT_EQ(text->text, c.shown);
    }
}

TEST_F(TimeManagerFixture, BeginWithoutADurationEndsAtOnce) {
    Wire().Begin();
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
    // Extra time shows that no tick was left scheduled after the immediate end.
    Seconds(3);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(TimeManagerFixture, PausedTicksChangeNothingAndResumeFromTheSameCount) {
    Wire().SetDuration(5).Begin();
    Seconds(1);  // change 5, change 4
    timer->SetPaused(true);
    EXPECT_TRUE(timer->IsPaused());
    Seconds(3);
    EXPECT_EQ(text->text, "00:04");
    // The field holds the next count to report, one below the text: the tick that showed 4 already
    // took it down to 3, and the pause keeps it there.
    EXPECT_EQ(timer->remainingDuration, 3);
    timer->SetPaused(false);
    Seconds(1);
    EXPECT_EQ(text->text, "00:03");
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "change 5", "change 4", "pause", "resume", "change 3"}));

    // Ended while paused, the reset clears the pause: the next run counts.
    timer->SetPaused(true);
    timer->End();
    EXPECT_FALSE(timer->IsPaused());
    timer->SetDuration(2).Begin();
    // A duration of 2 shows 2 at once and 1 a second later; a pause left over would have held the
    // text at 00:02.
    Seconds(1);
    EXPECT_EQ(text->text, "00:01");
}

TEST_F(TimeManagerFixture, EndWhileCountingCallsTheEndOnce) {
    Wire().SetDuration(10).Begin();
    Seconds(2);
    timer->End();
    // Three more seconds would expose further ticks or a second end from the stopped countdown.
    Seconds(3);
    int ends = 0;
    for (auto& e : events) ends += e == "end";
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(events.back(), "end");
    EXPECT_EQ(text->text, "00:00");
}

TEST_F(TimeManagerFixture, ASecondBeginTicksAtOnceAndGoesOnFromTheCurrentCount) {
    Wire().SetDuration(5).Begin();
    // Stopping halfway between ticks sets the two countdowns half a second apart, so a surviving
    // old one would add its own event within the next second.
    Seconds(1.5);  // change 5, change 4: 3 left
    timer->Begin();
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "change 5", "change 4", "begin", "change 3"}));
    // The abandoned countdown never ticks again: one change per second from here.
    Seconds(1);
    EXPECT_EQ(events.back(), "change 2");
    EXPECT_EQ(events.size(), 6u);
    // The last two events are change 1 and then end, which brings the six to eight.
    Seconds(2);
    EXPECT_EQ(events.back(), "end");
    EXPECT_EQ(events.size(), 8u);
}

TEST_F(TimeManagerFixture, ACallbackMayEndOrRestartTheTimer) {
    // Ending from the change callback: the end runs once, and the reset sticks.
    timer->SetDuration(5).OnChange([this](int s) {
        // The change to 5 comes from Begin itself; the change to 4, a second later, ends the run
        // from inside the tick.
        if (s == 4) timer->End();
    }).OnEnd([this] { events.push_back("end"); });
    timer->Begin();
    Seconds(4);
    EXPECT_EQ(events, (std::vector<std::string>{"end"}));
    EXPECT_FALSE(static_cast<bool>(timer->onTimerChangeAction));

    // Replacing its own callback from inside it keeps the replacement.
    events.clear();
    // The change to 3 only swaps the callback and logs nothing, so the first entry is the
    // replacement's, for 2.
    timer->SetDuration(3).OnChange([this](int) {
        timer->OnChange([this](int s) { events.push_back("second " + std::to_string(s)); });
    });
    timer->Begin();
    Seconds(1);
    EXPECT_EQ(events, (std::vector<std::string>{"second 2"}));
}

TEST_F(TimeManagerFixture, DestroyedWhileCountingStopsTicking) {
    Wire().SetDuration(5).Begin();
    engine.Destroy(&timer->gameObject());
    // Six seconds outlast the five-second run, so a surviving countdown would have logged its
    // changes and its end. Destroying the object does not call the end callback.
    Seconds(6);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "change 5"}));
}

}  // namespace
