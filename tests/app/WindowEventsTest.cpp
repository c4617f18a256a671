// The window's event handling: SDL events turned into the one pointer of the game (mouse or first
// finger, screen pixels with y up) and its keys, F11 switching full screen, and the window's place
// kept from one run to the next.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/Registry.h"
#include "engine/sdl/Window.h"
#include "engine/ui/UI.h"

using namespace Platform;

namespace {

SDL_Event MouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event MouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

struct Expected {
    PointerEvent::Kind kind;
    Vec2 position;
};

// The window is 540×960 in window coordinates with a drawable twice that (a high-density screen).
void Check(const std::vector<SDL_Event>& events, const std::vector<Expected>& want) {
    SdlPointer pointer;
    for (const SDL_Event& e : events) pointer.OnEvent(e, Vec2(540, 960), Vec2(1080, 1920));
    std::vector<PointerEvent> got;
    pointer.Drain(got);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_FLOAT_EQ(got[i].position.x, want[i].position.x);
        EXPECT_FLOAT_EQ(got[i].position.y, want[i].position.y);
    }
}

TEST(SdlPointerTest, MouseAndFirstFingerAreTheSamePointerInScreenPixels) {
    using K = PointerEvent;
    // The left button, in drawable pixels with y up from the bottom.
    Check({MouseButton(SDL_MOUSEBUTTONDOWN, 100, 200), MouseMotion(110, 200), MouseButton(SDL_MOUSEBUTTONUP, 110, 960)},
          {{K::Down, {200, 1520}}, {K::Move, {220, 1520}}, {K::Up, {220, 0}}});
    // Moves in a row wait for the frame as the last of them.
    Check({MouseMotion(1, 1), MouseMotion(2, 2), MouseButton(SDL_MOUSEBUTTONDOWN, 2, 2), MouseMotion(3, 3)},
          {{K::Move, {4, 1916}}, {K::Down, {4, 1916}}, {K::Move, {6, 1914}}});
    // Other buttons are not the pointer; an up without a down is dropped.
    Check({MouseButton(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_RIGHT), MouseButton(SDL_MOUSEBUTTONUP, 1, 1)}, {});
    // A finger: normalised coordinates; lifting it also leaves whatever was under it.
    Check({Finger(SDL_FINGERDOWN, 7, 0.25f, 0.25f), Finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f),
           Finger(SDL_FINGERUP, 7, 0.5f, 1.f)},
          {{K::Down, {270, 1440}}, {K::Move, {540, 960}}, {K::Up, {540, 0}}, {K::Leave, {540, 0}}});
    // A second finger, the mouse events SDL makes up from touches, and the mouse while a finger is
    // down change nothing.
    Check({Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f), Finger(SDL_FINGERDOWN, 2, 0.1f, 0.1f),
           Finger(SDL_FINGERMOTION, 2, 0.2f, 0.2f), MouseButton(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
           MouseButton(SDL_MOUSEBUTTONDOWN, 5, 5), MouseMotion(6, 6), Finger(SDL_FINGERUP, 2, 0.2f, 0.2f),
           Finger(SDL_FINGERUP, 1, 0.5f, 0.5f)},
          {{K::Down, {540, 960}}, {K::Up, {540, 960}}, {K::Leave, {540, 960}}});
    // No finger is taken while the mouse button is down.
    Check({MouseButton(SDL_MOUSEBUTTONDOWN, 0, 0), Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f), Finger(SDL_FINGERUP, 3, 0.5f, 0.5f),
           MouseButton(SDL_MOUSEBUTTONUP, 0, 0)},
          {{K::Down, {0, 1920}}, {K::Up, {0, 1920}}});
}

SDL_Event Key(Uint32 type, SDL_Scancode code, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
SDL_Event Down(SDL_Scancode code, bool repeat = false) { return Key(SDL_KEYDOWN, code, repeat); }
SDL_Event Up(SDL_Scancode code) { return Key(SDL_KEYUP, code); }

TEST(SdlKeysTest, RunSteerSubmitAndCancelKeysByTheirPlaceOnTheKeyboard) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        bool run, runPressed;
        float steer;
        int submits, cancels;
    } cases[] = {
        {"space held", {Down(SDL_SCANCODE_SPACE)}, true, true, 0.f, 0, 0},
        {"up, then w, up let go", {Down(SDL_SCANCODE_UP), Down(SDL_SCANCODE_W), Up(SDL_SCANCODE_UP)}, true, true, 0.f, 0, 0},
        {"a tap between frames", {Down(SDL_SCANCODE_W), Up(SDL_SCANCODE_W)}, false, true, 0.f, 0, 0},
        {"left arrow", {Down(SDL_SCANCODE_LEFT)}, false, false, -1.f, 0, 0},
        {"d", {Down(SDL_SCANCODE_D)}, false, false, 1.f, 0, 0},
        {"both ways", {Down(SDL_SCANCODE_A), Down(SDL_SCANCODE_RIGHT)}, false, false, 0.f, 0, 0},
        {"enter twice, one repeat", {Down(SDL_SCANCODE_RETURN), Down(SDL_SCANCODE_RETURN, true), Up(SDL_SCANCODE_RETURN),
                                     Down(SDL_SCANCODE_KP_ENTER)}, false, false, 0.f, 2, 0},
        {"escape", {Down(SDL_SCANCODE_ESCAPE), Up(SDL_SCANCODE_ESCAPE)}, false, false, 0.f, 0, 1},
        {"a key of no use", {Down(SDL_SCANCODE_Q)}, false, false, 0.f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdlKeys keys;
        for (const SDL_Event& e : c.events) keys.OnEvent(e);
        const KeyState k = keys.Take();
        EXPECT_EQ(k.run, c.run);
        EXPECT_EQ(k.runPressed, c.runPressed);
        EXPECT_EQ(k.steer, c.steer);
        EXPECT_EQ(k.submits, c.submits);
        EXPECT_EQ(k.cancels, c.cancels);
        // What happened is told once; what is held stays until let go.
        const KeyState again = keys.Take();
        EXPECT_EQ(again.run, c.run);
        EXPECT_FALSE(again.runPressed);
        EXPECT_EQ(again.submits + again.cancels, 0);
        keys.ReleaseAll();
        EXPECT_FALSE(keys.Take().run);
    }
}

// A window on the X display, or a skip.
std::unique_ptr<SdlWindow> OpenWindow(const WindowConfig& config = {}) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return nullptr;
    std::string reason;
    auto window = SdlWindow::Open(config, reason);
    if (!window) std::fprintf(stderr, "no window: %s\n", reason.c_str());
    return window;
}

// Records the pointer as game code reads it, each frame.
struct KeyReader : Component {
    std::vector<bool> held;
    std::vector<float> mouseX;
    void Update() override {
        held.push_back(Input::GetMouseButton(0));
        mouseX.push_back(Input::GetAxis("Mouse X"));
    }
};
SG_REGISTER_COMPONENT(KeyReader, [](auto&) {});

TEST(SdlWindowTest, KeyEventsReachTheGameAsThePointerAndTheButtons) {
    auto window = OpenWindow();
    if (!window) GTEST_SKIP() << "no window";
    Engine engine;
    InputSystem& in = *InputSystem::Of(engine);
    in.SetSource(window->Pointer().Source());
    in.SetKeySource(window->Keys().Source());
    auto* reader = engine.CreateObject("Reader").AddComponent<KeyReader>();
    GameObject& canvas = engine.CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    int played = 0, closed = 0;
    auto button = [&](const char* name, Vec2 at, int& count) -> Button& {
        GameObject& o = engine.CreateObject(name, &canvas);
        o.AddComponent<RectTransform>()->sizeDelta = {300, 150};
        o.GetComponent<RectTransform>()->AnchoredPosition(at);
        o.AddComponent<Image>();
        auto* b = o.AddComponent<Button>();
        b->onClick.AddListener([&count] { ++count; });
        return *b;
    };
    button("Play", {0, -300}, played).submit = true;
    button("Close", {0, 300}, closed).cancel = true;

    auto frame = [&](std::vector<SDL_Event> events) {
        for (SDL_Event& e : events) SDL_PushEvent(&e);
        window->PumpEvents(engine);
        engine.Frame(1.0 / 60.0);
    };
    frame({Down(SDL_SCANCODE_RETURN)});
    EXPECT_EQ(played, 1);
    frame({Up(SDL_SCANCODE_RETURN), Down(SDL_SCANCODE_ESCAPE)});
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(played, 1);
    frame({Down(SDL_SCANCODE_SPACE), Down(SDL_SCANCODE_RIGHT)});
    frame({});
    frame({Up(SDL_SCANCODE_SPACE), Up(SDL_SCANCODE_RIGHT)});
    // Losing the focus lets go of every key: a held key's release goes to another window.
    frame({Down(SDL_SCANCODE_W)});
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    lost.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    frame({lost});
    const std::vector<bool> held{false, false, true, true, false, true, false};
    EXPECT_EQ(reader->held, held);
    const float step = in.keyDragSpeed / 60.f * in.sensitivity;
    ASSERT_EQ(reader->mouseX.size(), held.size());
    EXPECT_NEAR(reader->mouseX[2], step, 1e-4f);
    EXPECT_NEAR(reader->mouseX[3], step, 1e-4f);
    EXPECT_EQ(reader->mouseX[4], 0.f);
}

// A hidden window (a minimised one, a page in a background tab) pauses the game as losing the
// focus does, and showing it again resumes it; a window shown without having been hidden while in
// play (its first showing) leaves the focus as it was.
TEST(SdlWindowTest, HidingPausesTheGameAndShowingResumesIt) {
    auto window = OpenWindow();
    if (!window) GTEST_SKIP() << "no window";
    Engine engine;
    auto pump = [&](Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        SDL_PushEvent(&e);
        window->PumpEvents(engine);
        return engine.HasFocus();
    };
    // The window's own first events (its showing, the focus it gets) come first.
    for (int i = 0; i < 10; ++i) {
        window->PumpEvents(engine);
        SDL_Delay(10);
    }
    engine.SetFocus(false);
    EXPECT_FALSE(pump(SDL_WINDOWEVENT_SHOWN)) << "a first showing gave the focus";
    engine.SetFocus(true);
    for (Uint8 hide : {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED}) {
        EXPECT_FALSE(pump(hide)) << "hidden by event " << int(hide);
        EXPECT_TRUE(pump(hide == SDL_WINDOWEVENT_HIDDEN ? SDL_WINDOWEVENT_SHOWN : SDL_WINDOWEVENT_RESTORED));
    }
    // Hidden while another window had the focus: showing it does not take the focus.
    engine.SetFocus(false);
    EXPECT_FALSE(pump(SDL_WINDOWEVENT_HIDDEN));
    EXPECT_FALSE(pump(SDL_WINDOWEVENT_SHOWN));
}

TEST(WindowPlacementTest, SavedAndReadBackAndADamagedFileIsIgnoredWithAWarning) {
    Log::Console(false);
    LogCapture capture;
    const auto dir = std::filesystem::temp_directory_path() / ("stopgo-window-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "window.json";
    EXPECT_FALSE(LoadWindowPlacement(file));  // none yet: nothing said
    SaveWindowPlacement(file, {40, 50, 600, 800, true});
    const auto back = LoadWindowPlacement(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x, 40);
    EXPECT_EQ(back->y, 50);
    EXPECT_EQ(back->width, 600);
    EXPECT_EQ(back->height, 800);
    EXPECT_TRUE(back->fullScreen);
    EXPECT_TRUE(capture->lines.empty());

    const char* damaged[] = {
        "",
        "{\"x\": 1, \"y\": 2, \"width\": 600",
        "[1, 2, 600, 800]",
        "{\"x\": 1, \"y\": 2, \"width\": 600, \"height\": 800}",
        "{\"x\": 1, \"y\": 2, \"width\": \"600\", \"height\": 800, \"fullScreen\": false}",
        "{\"x\": 1, \"y\": 2, \"width\": 1.5, \"height\": 800, \"fullScreen\": false}",
        "{\"x\": 1, \"y\": 2, \"width\": 0, \"height\": 800, \"fullScreen\": false}",
        "{\"x\": 1e12, \"y\": 2, \"width\": 600, \"height\": 800, \"fullScreen\": false}",
        "{\"x\": 1, \"y\": 2, \"width\": 600, \"height\": 99999999999, \"fullScreen\": false}",
        "{\"x\": 1, \"y\": 2, \"width\": 600, \"height\": 50, \"fullScreen\": false}",
    };
    const auto expectIgnored = [&](const std::string& what) {
        SCOPED_TRACE(what);
        capture->lines.clear();
        EXPECT_FALSE(LoadWindowPlacement(file));
        ASSERT_EQ(capture->lines.size(), 1u);
        EXPECT_EQ(capture->lines[0].level, LogLevel::Warning);
        EXPECT_NE(capture->lines[0].text.find(file.string()), std::string::npos) << capture->lines[0].text;
    };
    for (const char* text : damaged) {
        std::ofstream(file, std::ios::trunc) << text;
        expectIgnored(text);
    }
    // Not a placement file at all: a folder, a pipe (which would hold the start for ever), a file
    // far larger than a placement (a sound one after a megabyte of blanks).
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    expectIgnored("a folder");
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    expectIgnored("a pipe");
    std::filesystem::remove(file);
    std::ofstream(file) << std::string(1 << 20, ' ') << R"({"x": 1, "y": 2, "width": 600, "height": 800, "fullScreen": false})";
    expectIgnored("a megabyte");

    // A link planted under the temporary name is not written through.
    const auto target = dir / "elsewhere";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, dir / "window.json.new");
    SaveWindowPlacement(file, {40, 50, 600, 800, false});
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    ASSERT_TRUE(LoadWindowPlacement(file));
    EXPECT_EQ(LoadWindowPlacement(file)->width, 600);
    std::filesystem::remove_all(dir);
}

TEST(SdlWindowTest, OpensWhereItWasLeftAndTellsWhereItIs) {
    WindowConfig config;
    config.placement = WindowPlacement{60, 40, 400, 700, false};
    auto window = OpenWindow(config);
    if (!window) GTEST_SKIP() << "no window";
    Engine engine;
    window->PumpEvents(engine);
    EXPECT_EQ(Screen::Width(), 400);
    EXPECT_EQ(Screen::Height(), 700);
    WindowPlacement now = window->Placement();
    EXPECT_EQ(now.x, 60);
    EXPECT_EQ(now.y, 40);
    EXPECT_EQ(now.width, 400);
    EXPECT_EQ(now.height, 700);
    EXPECT_FALSE(now.fullScreen);
    // Full screen: the placement keeps the window's own geometry for the way back.
    window->ToggleFullScreen();
    window->PumpEvents(engine);
    now = window->Placement();
    EXPECT_TRUE(now.fullScreen);
    EXPECT_EQ(now.width, 400);
    EXPECT_EQ(now.height, 700);
    window.reset();

    // Saved full screen, it opens full screen; saved off every display, it opens centred.
    config.placement = WindowPlacement{-5000, -5000, 400, 700, true};
    window = OpenWindow(config);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->FullScreen());
    window->ToggleFullScreen();
    window->PumpEvents(engine);
    int x = 0, y = 0;
    SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &x, &y);
    EXPECT_GT(x, -400);
    EXPECT_GT(y, -700);
    window.reset();

    // Saved larger than any display: opened, and so saved again, no larger than the display.
    config.placement = WindowPlacement{0, 0, 16384, 16384, false};
    window = OpenWindow(config);
    ASSERT_TRUE(window);
    SDL_Rect display;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    now = window->Placement();
    EXPECT_LE(now.width, display.w);
    EXPECT_LE(now.height, display.h);
}

TEST(SdlWindowTest, F11SwitchesFullScreenAndBack) {
    auto window = OpenWindow();
    if (!window) GTEST_SKIP() << "no window";
    Engine engine;
    ASSERT_EQ(Screen::Width(), 540);
    ASSERT_EQ(Screen::Height(), 960);

    auto pressF11 = [&] {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_F11;
        SDL_PushEvent(&e);
        window->PumpEvents(engine);
    };
    pressF11();
    EXPECT_TRUE(window->FullScreen());
    pressF11();
    EXPECT_FALSE(window->FullScreen());
    // Held keys repeat: a repeated F11 does not flip it back and forth.
    SDL_Event repeat{};
    repeat.type = SDL_KEYDOWN;
    repeat.key.keysym.sym = SDLK_F11;
    repeat.key.repeat = 1;
    SDL_PushEvent(&repeat);
    window->PumpEvents(engine);
    EXPECT_FALSE(window->FullScreen());
}

}  // namespace
