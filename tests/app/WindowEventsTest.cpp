// The window's event handling: SDL events turned into the one pointer of the game (mouse or first
// finger, screen pixels with y up), and F11 switching full screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/Engine.h"
#include "platform/UI.h"
#include "platform/sdl/Window.h"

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

TEST(SdlWindowTest, F11SwitchesFullScreenAndBack) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display";
    std::string reason;
    auto window = SdlWindow::Open(WindowConfig{}, reason);
    if (!window) GTEST_SKIP() << "no window: " << reason;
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
