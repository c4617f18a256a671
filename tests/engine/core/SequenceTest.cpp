// Sequences resumed by the frame loop: first step inside the start call, each kind of wait, stopping.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Registry.h"

using namespace Platform;

namespace {

// Runs coroutines on a component by calling Engine::Frame by hand, then reads the component's log
// to see when they resumed. Stepper's sequences push an entry after a wait ends, mostly stamped
// with the frame or physics step count, so comparing one vector checks both order and timing. The
// fixture supplies an engine holding one Stepper, and time moves only when a test runs frames. The
// last test builds its own engine to check delays counted in real time.
struct Stepper : Component {
    std::vector<std::string> log;
    SequenceRef running;

    Sequence Seconds(float s) {
        log.push_back("begin@" + std::to_string(Time::FrameCount()));
        co_await WaitSeconds{s};
        log.push_back("after@" + std::to_string(Time::FrameCount()));
    }
    Sequence Frames() {
        log.push_back("f0@" + std::to_string(Time::FrameCount()));
        co_await WaitFrame{};
        log.push_back("f1@" + std::to_string(Time::FrameCount()));
        co_await WaitFrame{};
        log.push_back("f2@" + std::to_string(Time::FrameCount()));
    }
    Sequence Fixed() {
        for (;;) {
            co_await WaitFixed{};
            log.push_back("step" + std::to_string(Engine::Current().Time().fixedStepCount));
        }
    }
    Sequence StopsItself() {
        log.push_back("a");
        co_await WaitFrame{};
        // The call covers the sequence that makes it, so the wait after "b" never returns and the
        // last entry is never logged.
        StopAllSequences();
        log.push_back("b");  // the current step still finishes
        co_await WaitFrame{};
        log.push_back("never");
    }
};
SG_REGISTER_COMPONENT(Stepper, [](auto&) {});

class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
        obj = &engine.CreateObject("o");
        s = obj->AddComponent<Stepper>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0 / 60.0);
    }
    // GoogleTest builds a new fixture for each test, so frame and step counts start from zero. The
    // two pointers below refer to objects living in this engine and are not to be deleted here.
    Engine engine;
    GameObject* obj;
    Stepper* s;
};

TEST_F(SequenceTest, FirstStepRunsInsideStartAndSecondsResumeAtTheDueFrame) {
    Frames(1);
    s->StartSequence(s->Seconds(0.5f));
    ASSERT_EQ(s->log, std::vector<std::string>{"begin@1"});
    Frames(29);  // time 0.5 s at frame 30
    EXPECT_EQ(s->log.size(), 1u);
    Frames(1);
    EXPECT_EQ(s->log.back(), "after@31");  // 31/60 s >= 1/60 + 0.5
}

TEST_F(SequenceTest, FrameWaitsResumeOncePerFrame) {
    Frames(1);
    s->StartSequence(s->Frames());
    Frames(2);
    EXPECT_EQ(s->log, (std::vector<std::string>{"f0@1", "f1@2", "f2@3"}));
}

TEST_F(SequenceTest, PhysicsStepWaitsResumeAfterEachStep) {
    s->StartSequence(s->Fixed());
    // The fifth step falls due right at 0.1 s, so a change in how frame times are summed could
    // lose it to rounding.
    Frames(6);  // 0.1 s: five steps of 0.02 s
    EXPECT_EQ(s->log, (std::vector<std::string>{"step1", "step2", "step3", "step4", "step5"}));
}

TEST_F(SequenceTest, StopOneStopAllAndSelfStop) {
    SequenceRef a = s->StartSequence(s->Seconds(0.1f));
    SequenceRef b = s->StartSequence(s->Frames());
    EXPECT_TRUE(s->IsRunning(a));
    // Stopped before any frame has run, this sequence leaves only its first entry, although the
    // ten frames below (about 0.167 s) outlast its 0.1 s wait.
    s->StopSequence(a);
    EXPECT_FALSE(s->IsRunning(a));
    Frames(10);
    EXPECT_EQ(s->log, (std::vector<std::string>{"begin@0", "f0@0", "f1@1", "f2@2"}));
    EXPECT_FALSE(s->IsRunning(b));  // ended by itself

    s->log.clear();
    s->StartSequence(s->StopsItself());
    Frames(5);
    EXPECT_EQ(s->log, (std::vector<std::string>{"a", "b"}));
}

TEST_F(SequenceTest, DeactivatedOrDestroyedObjectsNeverResume) {
    s->StartSequence(s->Seconds(0.1f));
    // Deactivating ends the sequence for good: activating again does not revive it, though 20
    // frames (about 0.33 s) run well past the wait.
    obj->SetActive(false);
    obj->SetActive(true);
    Frames(20);
    EXPECT_EQ(s->log, std::vector<std::string>{"begin@0"});

    GameObject& other = engine.CreateObject("other");
    auto* t = other.AddComponent<Stepper>();
    t->StartSequence(t->Fixed());
    engine.Destroy(&other);
    Frames(5);  // must not crash resuming a sequence of a freed component
    SUCCEED();
}

TEST_F(SequenceTest, TimeScaleStretchesSecondsWaits) {
    Time::TimeScale(0.5f);
    s->StartSequence(s->Seconds(0.5f));
    // At half speed 59 frames make 59/120 s, about 0.492 s of game time, and 61 make about 0.508
    // s. Frame 60 is not checked, since the sum lands on 0.5 s there and rounding would decide.
    Frames(59);
    EXPECT_EQ(s->log.size(), 1u);
    Frames(2);
    EXPECT_EQ(s->log.size(), 2u);
}

}  // namespace

namespace {

TEST(RealtimeDelayTest, HeadlessDelaysFollowTheSimulatedWallClockAndSkipGoneOwners) {
    Log::Console(false);
    Engine engine;
    GameObject& o = engine.CreateObject("owner");
    auto* s = o.AddComponent<Stepper>();
    int fired = 0, orphan = 0;
    // Delays are given in milliseconds: this one is due at 2 s, the next at 0.1 s, which the
    // second frame of 0.05 s reaches.
    Application::DelayRealtime(2000, [&] { ++fired; }, IdOf(s));
    Application::DelayRealtime(100, [&] { ++orphan; }, IdOf(s));
    Time::TimeScale(0.f);  // real time runs on while game time stands still
    engine.Frame(0.05);
    EXPECT_EQ(orphan, 0);
    engine.Frame(0.05);
    EXPECT_EQ(orphan, 1);
    for (int i = 0; i < 18; ++i) engine.Frame(0.1);  // 1.9 s of wall clock
    EXPECT_EQ(fired, 0);
    engine.Destroy(&o);
    engine.Frame(0.05);  // 1.95 s: not due yet; the owner goes at the end of this frame
    // This reaches 2.15 s, past the 2 s delay, so only the missing owner can keep the callback
    // from running.
    engine.Frame(0.2);
    EXPECT_EQ(fired, 0);  // its owner is gone
}

}  // namespace
