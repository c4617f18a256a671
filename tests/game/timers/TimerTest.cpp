// The countdown clock through the frame loop: the text layouts, the fill and its colour, pausing
// and continuing, and the end (log line, pulsing holder, end callback) handled exactly once.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/ui/UI.h"
#include "game/devtools/Demo.h"
#include "game/tween/ScaleAnimation.h"
#include "game/timers/Timer.h"

using namespace Platform;
using nlohmann::json;

namespace {

constexpr const char* kFinished = "Countdown has finished running...";

// A clock as a level places it: the clock object pulses through its (disabled) scale animation,
// with the remaining time in a text and the elapsed share in a filled image, green to red.
json ClockScene(const json& timerFields, bool withDemo = false) {
    json timer = {{"countdownText", "Canvas/Clock/Text"},
                  {"fill", "Canvas/Clock/Fill"},
                  {"holder", "Canvas/Clock"},
                  {"color", json::array({{{"time", 0}, {"color", "#00ff00"}}, {{"time", 1}, {"color", "#ff0000"}}})}};
    timer.update(timerFields);
    json clock = {
        {"name", "Clock"},
        {"components",
         json::array({{{"type", "RectTransform"}},
                      {{"type", "ScaleAnimation"},
                       {"enabled", false},
                       {"fields", {{"scaleTo", {1.2, 1.2, 1.2}}, {"duration", 0.25}, {"loopType", "Yoyo"}, {"ease", "Linear"}}}},
                      {{"type", "Timer"}, {"fields", timer}}})},
        {"children",
         json::array({{{"name", "Text"}, {"components", json::array({{{"type", "RectTransform"}}, {{"type", "Text"}}})}},
                      {{"name", "Fill"},
                       {"components", json::array({{{"type", "RectTransform"}},
                                                   {{"type", "Image"}, {"fields", {{"type", "Filled"}, {"fillAmount", 0}}}}})}}})}};
    json objects = json::array({{{"name", "Canvas"}, {"components", json::array({{{"type", "Canvas"}}})}, {"children", json::array({clock})}}});
    if (withDemo)
        objects.push_back({{"name", "Demo"}, {"components", json::array({{{"type", "Demo"}, {"fields", {{"timer", "Canvas/Clock"}}}}})}});
    return {{"objects", objects}};
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
    }

    void Load(const json& scene) {
        engine.SetSceneLibrary(SceneLibrary::FromFiles(
            {{"scenes/build.json", R"({"scenes":["Clock"]})"}, {"scenes/Clock.json", scene.dump()}}));
        engine.LoadSceneNow(0);
        GameObject* clock = engine.Find("Clock");
        ASSERT_NE(clock, nullptr);
        timer = clock->GetComponent<Timer>();
        pulse = clock->GetComponent<ScaleAnimation>();
        text = engine.Find("Text")->GetComponent<Text>();
        fill = engine.Find("Fill")->GetComponent<Image>();
    }
    // Physics steps of a quarter second, one per frame: times and fractions stay exact in binary.
    void UseQuarterSteps() { engine.Time().fixedDeltaTime = 0.25f; }
    void QuarterFrames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(0.25);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0 / 60.0);
    }

    Engine engine;
    LogCapture log;
    Timer* timer = nullptr;
    ScaleAnimation* pulse = nullptr;
    Text* text = nullptr;
    Image* fill = nullptr;
};

struct LayoutCase {
    double left;  // seconds left after the first counting step
    const char* formatting;
    bool hundredths;
    const char* expected;
};

TEST_F(TimerTest, TextLayoutsOfTheRemainingTime) {
    const LayoutCase cases[] = {
        // the worked examples
        {600.0, "MinutesSeconds", true, "10:00:00"},
        {65.25, "MinutesSeconds", true, "01:05:25"},
        {600.0, "Seconds", false, "600"},
        {90061.5, "DaysHoursMinutesSeconds", true, "01:01:01:01:50"},
        {3725.0, "HoursMinutesSeconds", false, "01:02:05"},
        // the leading field has no upper bound; the inner fields wrap
        {90061.0, "HoursMinutesSeconds", false, "25:01:01"},
        {90061.0, "DaysHoursMinutesSeconds", false, "01:01:01:01"},
        {3725.0, "MinutesSeconds", false, "62:05"},
        {5.25, "Seconds", true, "05:25"},
        {0.75, "MinutesSeconds", true, "00:00:75"},
        // the hundredths are cut, not rounded
        {0.996, "MinutesSeconds", true, "00:00:99"},
        {1234567.0, "HoursMinutesSeconds", true, "342:56:07:00"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::string(c.formatting) + " " + std::to_string(c.left));
        Load(ClockScene({{"countdownTime", c.left + 0.25}, {"countdownFormatting", c.formatting}, {"showMilliseconds", c.hundredths}}));
        UseQuarterSteps();
        timer->CountDownBegan();
        QuarterFrames(2);  // the first frame runs the clock's first-frame call; the second counts
        EXPECT_EQ(timer->countdownInternal, c.left);
        EXPECT_EQ(text->text, c.expected);
    }
}

// A time past what the text's whole numbers hold (about 9.2e16 s, where its hundredths stop
// fitting 64 bits) is read down to the longest the clock shows, with a warning naming the clock and
// the field; a time left set past it by code is shown as that longest time too.
TEST_F(TimerTest, ATimeBeyondWhatTheClockShowsIsReadIntoRange) {
    const char* kLongest = "1500000000000000:00:00";  // 9e16 s in minutes, seconds and hundredths
    for (const double authored : {9.5e18, 1e300}) {
        SCOPED_TRACE(authored);
        Load(ClockScene({{"countdownTime", authored}}));
        UseQuarterSteps();
        timer->CountDownBegan();
        QuarterFrames(2);
        EXPECT_EQ(timer->countdownTime, 9e16);
        EXPECT_EQ(text->text, kLongest);
        EXPECT_LT(fill->FillAmount(), 1e-6f);
        ASSERT_FALSE(log->lines.empty());
        EXPECT_EQ(log->lines.back().level, LogLevel::Warning);
        EXPECT_NE(log->lines.back().text.find("Timer on 'Clock': countdownTime"), std::string::npos)
            << log->lines.back().text;
    }
    timer->countdownInternal = 4e19;
    QuarterFrames(1);
    EXPECT_EQ(text->text, kLongest);
}

TEST_F(TimerTest, AnUnknownLayoutShowsAnEmptyText) {
    Load(ClockScene({{"countdownTime", 10.0}}));
    timer->countdownFormatting = static_cast<CountdownFormatting>(7);
    text->text = "untouched";
    timer->CountDownBegan();
    Frames(3);
    EXPECT_LT(timer->countdownInternal, 10.0);
    EXPECT_EQ(text->text, "");
}

TEST_F(TimerTest, FillsWithTheElapsedShareColouredFromTheGradient) {
    Load(ClockScene({{"countdownTime", 1.0}, {"countdownFormatting", "Seconds"}}));
    UseQuarterSteps();
    timer->CountDownBegan();
    QuarterFrames(1);
    EXPECT_EQ(fill->FillAmount(), 0.f);  // nothing counted before the clock's first frame

    const float expectedFill[] = {0.25f, 0.5f, 0.75f, 1.f};
    const char* expectedText[] = {"00:75", "00:50", "00:25", "00:00"};
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        QuarterFrames(1);
        EXPECT_FLOAT_EQ(fill->FillAmount(), expectedFill[step]);
        EXPECT_FLOAT_EQ(fill->color.r, expectedFill[step]);
        EXPECT_FLOAT_EQ(fill->color.g, 1.f - expectedFill[step]);
        EXPECT_FLOAT_EQ(fill->color.b, 0.f);
        EXPECT_EQ(text->text, expectedText[step]);
    }
    // The step that reached zero shows the zero text; the end comes with the next counting step.
    EXPECT_FALSE(timer->countdownOver);
    EXPECT_EQ(log->Count(kFinished), 0);
    QuarterFrames(1);
    EXPECT_TRUE(timer->countdownOver);
    EXPECT_EQ(log->Count(kFinished), 1);
}

TEST_F(TimerTest, PauseFreezesTheClockAndContinueGoesOnFromTheSameTime) {
    Load(ClockScene({{"countdownTime", 2.0}}));
    int ends = 0;
    timer->CountDownBegan().OnEnd([&] { ++ends; });
    Frames(31);  // half a second of counting
    EXPECT_NEAR(timer->countdownInternal, 1.5, 0.021);

    timer->Pause();
    const double left = timer->countdownInternal;
    const std::string shown = text->text;
    const float filled = fill->FillAmount();
    const Color tint = fill->color;
    Frames(300);
    EXPECT_EQ(timer->countdownInternal, left);
    EXPECT_EQ(text->text, shown);
    EXPECT_EQ(fill->FillAmount(), filled);
    EXPECT_EQ(fill->color, tint);
    EXPECT_EQ(ends, 0);

    // The rest runs out on the same clock: no sooner than the time left, within two steps of it.
    timer->Continue();
    int frames = 0;
    while (ends == 0 && frames < 1000) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(ends, 1);
    EXPECT_GE(frames / 60.0, left);
    EXPECT_LE(frames / 60.0, left + 0.05);
}

TEST_F(TimerTest, TheEndIsHandledOnceAndStartsThePulse) {
    Load(ClockScene({{"countdownTime", 0.5}}));
    int first = 0, second = 0;
    timer->CountDownBegan().OnEnd([&] { ++first; });
    timer->OnEnd([&] { ++second; });  // replaces the earlier callback
    Frames(20);
    EXPECT_FALSE(pulse->Enabled());
    EXPECT_EQ(timer->gameObject().transform().LocalScale(), Vec3(1.f));

    Frames(30);
    ASSERT_TRUE(timer->countdownOver);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(log->Count(kFinished), 1);
    EXPECT_EQ(text->text, "00:00:00");
    EXPECT_EQ(fill->FillAmount(), 1.f);
    EXPECT_TRUE(pulse->Enabled());

    // The pulse runs (its tween goes up and comes back), and a second start ends nothing again.
    float largest = 1.f;
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        largest = std::max(largest, timer->gameObject().transform().LocalScale().x);
    }
    EXPECT_NEAR(largest, 1.2f, 0.01f);
    timer->CountDownBegan();
    Frames(60);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(log->Count(kFinished), 1);
    EXPECT_EQ(timer->countdownInternal, 0.0);
}

// The last seconds: the digits keep their colour until the warning begins, then take the warning
// colour and pulse once at each whole second left (5 down to 1), at any step length; the end calls
// what the scene binds to it before the end callback. No warning without a warning time.
TEST_F(TimerTest, TheLastSecondsPulseOnceAWholeSecondAndTheEndCallsItsBinding) {
    struct Case {
        double countdownTime;
        float warningTime;
        float step;
        std::vector<double> pulsesAt;  // seconds left at the end of the step of each pulse
    };
    const Case cases[] = {
        {7, 5, 0.25f, {5, 4, 3, 2, 1}},
        {7, 5, 0.3f, {4.9, 4.0, 2.8, 1.9, 1.0}},
        {3.5, 5, 0.25f, {3, 2, 1}},  // started inside its warning
        {7, 0, 0.25f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        SCOPED_TRACE(c.countdownTime);
        engine.Time().fixedDeltaTime = c.step;
        Load(ClockScene({{"countdownTime", c.countdownTime},
                         {"warningTime", c.warningTime},
                         {"warningColor", "#ff0000"},
                         {"onCountdownEnd", json::array({{{"target", "Canvas/Clock"}, {"component", "Timer"}, {"op", "Pause"}}})}}));
        text->color = Color(1, 1, 1, 1);
        bool paused = true;  // the bound Pause has run when the end callback does
        timer->CountDownBegan().OnEnd([&] { paused = !timer->countDown; });
        std::vector<double> pulses;
        bool whiteUntilWarned = true;
        for (int i = 0; i < 60 && !timer->countdownOver; ++i) {
            engine.Frame(c.step);
            const double left = timer->countdownInternal;
            if (text->transform().LocalScale().x > 1.3f) pulses.push_back(left);
            if (left > c.warningTime + 1e-6) whiteUntilWarned &= text->color == Color(1, 1, 1, 1);
        }
        ASSERT_TRUE(timer->countdownOver);
        ASSERT_EQ(pulses.size(), c.pulsesAt.size());
        for (size_t k = 0; k < pulses.size(); ++k) EXPECT_NEAR(pulses[k], c.pulsesAt[k], 1e-4) << k;
        EXPECT_TRUE(whiteUntilWarned);
        EXPECT_EQ(text->color, c.warningTime > 0 ? Color(1, 0, 0, 1) : Color(1, 1, 1, 1));
        EXPECT_TRUE(paused);
    }
}

TEST_F(TimerTest, ZeroTimeEndsAtTheFirstCountingStepWithoutFilling) {
    Load(ClockScene({{"countdownTime", 0.0}}));
    int ends = 0;
    timer->CountDownBegan().OnEnd([&] { ++ends; });
    Frames(3);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(fill->FillAmount(), 0.f);  // never computed (no division by zero)
    EXPECT_EQ(text->text, "");
    EXPECT_EQ(log->Count(kFinished), 1);
}

TEST_F(TimerTest, AnEndCallbackMayInstallAnotherWhileItRuns) {
    Load(ClockScene({{"countdownTime", 0.0}}));
    int ends = 0;
    std::string seen;
    timer->CountDownBegan().OnEnd([&, note = std::string("the first callback's own state")] {
        ++ends;
        timer->OnEnd([] {});  // replaces the callback that is running
        seen = note;          // still readable: the running one was not destroyed under it
    });
    Frames(3);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(seen, "the first callback's own state");
}

TEST_F(TimerTest, AHiddenClockDoesNotCountUntilItsObjectIsShown) {
    Load(ClockScene({{"countdownTime", 1.0}}));
    timer->gameObject().SetActive(false);
    timer->CountDownBegan();
    Frames(120);
    EXPECT_EQ(text->text, "");
    EXPECT_EQ(log->Count(kFinished), 0);

    timer->gameObject().SetActive(true);
    Frames(1);
    EXPECT_EQ(timer->countdownInternal, 1.0);  // the clock's first frame loads the full time
    Frames(70);
    EXPECT_EQ(log->Count(kFinished), 1);
}

TEST_F(TimerTest, TheDemoStartsTheClockAndLogsFinishAtItsEnd) {
    Load(ClockScene({{"countdownTime", 0.1}}, true));
    Frames(30);
    EXPECT_EQ(log->Count(kFinished), 1);
    EXPECT_EQ(log->Count("Finish"), 1);
    ASSERT_GE(log->lines.size(), 2u);
    // The clock's line comes first, then its end callback's.
    EXPECT_EQ(log->lines[log->lines.size() - 2].text, kFinished);
    EXPECT_EQ(log->lines.back().text, "Finish");
}

}  // namespace
