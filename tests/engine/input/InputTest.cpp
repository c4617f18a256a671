// The primary pointer as game code reads it, driven by the scripted pointer through the frame loop.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/UI.h"
#include "support/FakeKeys.h"

using namespace Platform;

namespace {

// Records what the pointer looks like from a component's Update.
struct PointerReader : Component {
    std::string frames;  // per frame: D (down), H (held), U (up), . (nothing), joined by spaces
    std::vector<float> mouseX;
    void Update() override {
        std::string f;
        if (Input::GetMouseButtonDown(0)) f += 'D';
        if (Input::GetMouseButton(0)) f += 'H';
        if (Input::GetMouseButtonUp(0)) f += 'U';
        frames += (frames.empty() ? "" : " ") + (f.empty() ? std::string(".") : f);
        mouseX.push_back(Input::GetAxis("Mouse X"));
    }
};
SG_REGISTER_COMPONENT(PointerReader, [](auto&) {});

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
        capture = std::make_shared<CaptureSink>();
        Log::AddSink(capture);
        reader = engine.CreateObject("Reader").AddComponent<PointerReader>();
    }
    void TearDown() override { Log::RemoveSink(capture); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0 / 60.0);
    }
    ScriptedPointer& Pointer() { return *ScriptedPointer::Of(engine); }
    Engine engine;
    std::shared_ptr<CaptureSink> capture;
    PointerReader* reader = nullptr;
};

TEST_F(InputTest, ScriptedPressHoldAndReleaseShowInTheirFrames) {
    // By frame number, by unscaled time, and immediately (next frame).
    Pointer().PressAtFrame(2, {10, 10});
    Pointer().ReleaseAtFrame(4);
    Pointer().PressAt(6.0 / 60.0, {10, 10});  // frame 6
    Pointer().ReleaseAt(7.0 / 60.0);          // frame 7
    Frames(8);
    Pointer().Press({10, 10});
    Pointer().Release();  // both in the next frame: a tap shorter than a frame
    Frames(2);
    EXPECT_EQ(reader->frames, ". DH H U . DH U . DHU .");
    EXPECT_FALSE(Pointer().Pending());
    EXPECT_EQ(Input::MousePosition(), Vec2(10, 10));
}

TEST_F(InputTest, MouseXIsHorizontalMotionTimesSensitivity) {
    InputSystem& in = *InputSystem::Of(engine);
    in.sensitivity = 0.5f;
    Pointer().Press({100, 300});
    Frames(1);
    Pointer().Move({140, 900});  // right and up: only x counts
    Frames(1);
    Frames(1);                  // still
    Pointer().Move({130, 300});
    Pointer().Move({90, 300});  // two moves in one frame add up
    Frames(1);
    Pointer().Release();
    Frames(1);
    Pointer().Press({500, 300});  // a new touch far away: no jump
    Frames(1);
    const std::vector<float> want{0.f, 20.f, 0.f, -25.f, 0.f, 0.f};
    ASSERT_EQ(reader->mouseX.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(reader->mouseX[i], want[i]) << "frame " << i + 1;
}

// A hovering mouse that goes somewhere and is pressed there within one frame (the window's mouse,
// unlike a finger, is there before the press) has not dragged: the press starts the motion axis at
// zero, and only the motion after it in that frame counts.
TEST_F(InputTest, APressStartsTheMotionAxisAtZero) {
    InputSystem& in = *InputSystem::Of(engine);
    in.SetSource(std::make_unique<ScriptedPointer>(ScriptedPointer::Mode::Mouse));
    in.sensitivity = 0.5f;
    ScriptedPointer& mouse = *ScriptedPointer::Of(engine);
    mouse.Move({100, 300});
    Frames(1);
    mouse.Move({300, 300});
    mouse.Press({300, 300});
    Frames(1);
    mouse.Release();
    Frames(1);
    mouse.Move({400, 300});
    mouse.Press({400, 300});
    mouse.Move({440, 300});
    Frames(1);
    const std::vector<float> want{0.f, 0.f, 0.f, 20.f};
    ASSERT_EQ(reader->mouseX.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(reader->mouseX[i], want[i]) << "frame " << i + 1;
}

TEST_F(InputTest, HeldRunKeysAreThePointerHeldWithItsOwnDownAndUp) {
    auto owned = std::make_unique<FakeKeys>();
    FakeKeys& keys = *owned;
    InputSystem::Of(engine)->SetKeySource(std::move(owned));
    auto press = [&] { keys.next.run = keys.next.runPressed = true; };
    auto release = [&] { keys.next.run = false; };
    press();
    Frames(2);
    release();
    Frames(2);
    // A tap between two frames: down and up in the one frame, as a quick touch gives.
    keys.next.runPressed = true;
    Frames(2);
    // The key and the pointer together are one pointer: down when the first is pressed, up when
    // the last lets go, whichever it is.
    press();
    Frames(1);
    Pointer().Press({10, 10});
    Frames(1);
    release();
    Frames(1);
    Pointer().Release();
    Frames(1);
    Pointer().Press({10, 10});
    Frames(1);
    press();
    Frames(1);
    Pointer().Release();
    Frames(1);
    release();
    Frames(1);
    EXPECT_EQ(reader->frames, "DH H U . DHU . DH H H U DH H H U");
}

TEST_F(InputTest, ARunKeysPressStartsTheMotionAxisAtZeroLikeAPointersPress) {
    InputSystem& in = *InputSystem::Of(engine);
    in.SetSource(std::make_unique<ScriptedPointer>(ScriptedPointer::Mode::Mouse));
    auto owned = std::make_unique<FakeKeys>();
    FakeKeys& keys = *owned;
    in.SetKeySource(std::move(owned));
    in.sensitivity = 0.5f;
    ScriptedPointer& mouse = *ScriptedPointer::Of(engine);
    mouse.Move({100, 300});
    Frames(1);
    // The mouse hovers on in the frame the run key goes down: no drag of the runner.
    mouse.Move({300, 300});
    keys.next.run = keys.next.runPressed = true;
    Frames(1);
    // Held, the mouse's motion steers as a drag does.
    mouse.Move({340, 300});
    Frames(1);
    const std::vector<float> want{0.f, 0.f, 20.f};
    ASSERT_EQ(reader->mouseX.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(reader->mouseX[i], want[i]) << "frame " << i + 1;
}

TEST_F(InputTest, SteeringKeysDragMouseXAtASteadyRateWhateverTheFrameRate) {
    InputSystem& in = *InputSystem::Of(engine);
    auto owned = std::make_unique<FakeKeys>();
    FakeKeys& keys = *owned;
    in.SetKeySource(std::move(owned));
    in.sensitivity = 0.5f;
    in.keyDragSpeed = 600.f;
    // One second of the right key at 60 and at 20 frames per second, then half a second of the
    // left one: the same drag in all, 600 pixels a second.
    struct Case {
        float steer;
        double dt;
        int frames;
        float perFrame;
    } cases[] = {{1.f, 1.0 / 60.0, 60, 600.f / 60.f * 0.5f}, {1.f, 1.0 / 20.0, 20, 600.f / 20.f * 0.5f},
                 {-1.f, 1.0 / 60.0, 30, -600.f / 60.f * 0.5f}, {0.f, 1.0 / 60.0, 5, 0.f}};
    for (const Case& c : cases) {
        keys.next.steer = c.steer;
        reader->mouseX.clear();
        for (int i = 0; i < c.frames; ++i) engine.Frame(c.dt);
        ASSERT_EQ(reader->mouseX.size(), static_cast<size_t>(c.frames));
        for (float x : reader->mouseX) EXPECT_NEAR(x, c.perFrame, 1e-3f) << "steer " << c.steer << " at " << c.dt;
    }
}

// A press is the game's, the UI's or nobody's, to its release: one on a button clicks it and never
// reaches the game as the pointer (one on a button that takes no press is the game's); the click that brings the focus back (within a quarter second of
// it) is nobody's; a press elsewhere, or later, is the game's.
TEST_F(InputTest, APressOnAButtonOrTheFocusClickNeverReachesTheGame) {
    GameObject& canvas = engine.CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    GameObject& button = engine.CreateObject("Button", &canvas);
    button.AddComponent<RectTransform>()->sizeDelta = Vec2(200.f, 200.f);
    button.AddComponent<Image>();
    int clicks = 0;
    Button* control = button.AddComponent<Button>();
    control->onClick.AddListener([&] { ++clicks; });
    const Vec2 onButton{270.f, 480.f}, free{270.f, 100.f};
    struct Case {
        const char* what;
        bool refocus;
        double after;  // seconds between the focus coming back and the press
        Vec2 at;
        const char* game;
        int clicks;
        bool interactable = true;
    };
    const Case cases[] = {
        {"a press elsewhere", false, 0, free, "DH H U", 0},
        {"a press on the button", false, 0, onButton, ". . .", 1},
        {"a press on the button while it takes none", false, 0, onButton, "DH H U", 0, false},
        {"the focus click elsewhere", true, 0, free, ". . .", 0},
        {"the focus click on the button", true, 0, onButton, ". . .", 0},
        {"a press a while after the focus came back", true, 0.3, free, "DH H U", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clicks = 0;
        control->interactable = c.interactable;
        if (c.refocus) {
            engine.SetFocus(false);
            engine.SetFocus(true);
        }
        Frames(static_cast<int>(c.after * 60));
        reader->frames.clear();
        Pointer().Press(c.at);
        Frames(2);
        Pointer().Release();
        Frames(1);
        EXPECT_EQ(reader->frames, c.game);
        EXPECT_EQ(clicks, c.clicks);
        Frames(30);
    }
}

TEST_F(InputTest, UnknownAxisReadsZeroAndWarnsOnce) {
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.f);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.f);
    EXPECT_EQ(capture->Count("Input: unknown axis 'Horizontal' reads 0"), 1);
}

}  // namespace
