/*
 * Turns SDL's event queue into engine state and pointer events, and owns the window and GL context
 * they come from. Open sets hints and GL attributes, then creates window and context in the order
 * SDL needs, and ends by publishing the drawable size. Each PumpEvents call empties the pointer's
 * pending list, handles quit, focus, size and F11, and passes every event on to
 * SdlPointer::OnEvent. The converted events wait in that list until the source made by Source() is
 * polled, so a poll belongs between two pumps.
 */
#include "platform/sdl/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/UI.h"

namespace Platform {

// ---- pointer ----------------------------------------------------------------------------------

namespace {
// Adapts the pointer to the input system's interface. The clock passed to Poll is unused, since
// the events were already gathered by the pump.
class SdlPointerSource : public PointerSource {
public:
    explicit SdlPointerSource(SdlPointer& p) : m_pointer(p) {}
    void Poll(const PointerClock&, std::vector<PointerEvent>& out) override { m_pointer.Drain(out); }

private:
    SdlPointer& m_pointer;
};

// A variable that is set but empty counts as no display.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}
}  // namespace

std::unique_ptr<PointerSource> SdlPointer::Source() { return std::make_unique<SdlPointerSource>(*this); }

// Appends, so whatever the caller already holds in the list stays ahead of these events. Clearing
// afterwards means each event is handed over once.
void SdlPointer::Drain(std::vector<PointerEvent>& out) {
    out.insert(out.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
}

void SdlPointer::Push(PointerEvent::Kind kind, Vec2 position) { m_pending.push_back({kind, position}); }

void SdlPointer::OnEvent(const SDL_Event& e, Vec2 windowSize, Vec2 drawableSize) {
    // Window coordinates have y down from the top; the screen has y up from the bottom.
    const Vec2 scale = drawableSize / glm::max(windowSize, Vec2(1.f));
    // With a 540x960 window on a 1080x1920 drawable the scale is 2, so a click at (100, 200)
    // becomes (200, 1920 - 400) = (200, 1520). The clamp to 1 above avoids dividing by zero for a
    // window without size.
    auto fromWindow = [&](int x, int y) {
        return Vec2(static_cast<float>(x) * scale.x, drawableSize.y - static_cast<float>(y) * scale.y);
    };
    // SDL gives finger positions as fractions of the window, so they need no window size: (0.25,
    // 0.25) on 1080x1920 becomes (270, 1440).
    auto fromFinger = [&](float x, float y) { return Vec2(x * drawableSize.x, (1.f - y) * drawableSize.y); };
    switch (e.type) {
        // Touches also arrive as synthesised mouse events: those are skipped, the fingers count.
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || m_fingerDown) break;
            m_mouseDown = true;
            Push(PointerEvent::Down, fromWindow(e.button.x, e.button.y));
            break;
        case SDL_MOUSEBUTTONUP:
            // Only a press that was taken is released: a button pressed while a finger was down
            // never set m_mouseDown, so its release is dropped too and each Up has its Down.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !m_mouseDown) break;
            m_mouseDown = false;
            Push(PointerEvent::Up, fromWindow(e.button.x, e.button.y));
            break;
        case SDL_MOUSEMOTION:
            // Moves pass without a button held, which lets the mouse hover; a finger moves the
            // pointer only while it touches.
            if (e.motion.which == SDL_TOUCH_MOUSEID || m_fingerDown) break;
            Push(PointerEvent::Move, fromWindow(e.motion.x, e.motion.y));
            break;
        case SDL_FINGERDOWN:
            if (m_fingerDown || m_mouseDown) break;  // the first finger is the pointer
            m_fingerDown = true;
            m_finger = static_cast<long long>(e.tfinger.fingerId);
            Push(PointerEvent::Down, fromFinger(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_FINGERMOTION:
            if (!m_fingerDown || static_cast<long long>(e.tfinger.fingerId) != m_finger) break;
            Push(PointerEvent::Move, fromFinger(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_FINGERUP:
            // Other fingers are ignored here. One still resting on the screen does not take over
            // when the pointer finger lifts; that takes a new touch.
            if (!m_fingerDown || static_cast<long long>(e.tfinger.fingerId) != m_finger) break;
            m_fingerDown = false;
            Push(PointerEvent::Up, fromFinger(e.tfinger.x, e.tfinger.y));
            // A lifted finger is no longer over anything.
            Push(PointerEvent::Leave, fromFinger(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_WINDOWEVENT:
            // While a press is held, leaving the window sends no Leave, so a drag past the edge is
            // not cut short. The window event carries no position, hence the query of the mouse
            // state.
            if (e.window.event == SDL_WINDOWEVENT_LEAVE && !m_mouseDown && !m_fingerDown) {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                Push(PointerEvent::Leave, fromWindow(x, y));
            }
            break;
        default: break;
    }
}

// ---- window -----------------------------------------------------------------------------------

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowConfig& config, std::string& reason) {
    if (!HasDisplay()) {
        if (!config.hidden) {
            reason = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
            return nullptr;
        }
        // Drawing without a display at all: SDL's offscreen driver renders through EGL.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    // Touch screens send fingers; mice must not pose as fingers.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The hints above have to be set first, because the video driver is chosen during this call.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = std::string("cannot start SDL video: ") + SDL_GetError();
        return nullptr;
    }
    // These attributes apply to windows and contexts created afterwards, so they must precede
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);

    std::unique_ptr<SdlWindow> w(new SdlWindow());
    w->m_hidden = config.hidden;
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    w->m_window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                                   config.height, flags);
    if (!w->m_window) {
        reason = std::string("cannot open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    w->m_context = SDL_GL_CreateContext(w->m_window);
    if (!w->m_context) {
        reason = std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError();
        return nullptr;  // the destructor closes the window
    }
    SDL_GL_MakeCurrent(w->m_window, w->m_context);
    // epoxy reports the version as major times 10 plus minor, so 3.3 is 33. It asks the current
    // context, which is why the context is made current first.
    if (epoxy_gl_version() < 33) {
        reason = "OpenGL 3.3 is not available";
        return nullptr;
    }
    // An interval of -1 asks for adaptive vsync, where a late frame is shown at once instead of
    // waiting for the next refresh. Drivers without it return an error and get plain vsync.
    if (config.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!config.vsync) SDL_GL_SetSwapInterval(0);
    w->RefreshSize();
    return w;
}

// The context is deleted before the window it was created for. Either may be null when Open gave
// up early.
SdlWindow::~SdlWindow() {
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const char* SdlWindow::VideoDriver() const {
    // SDL returns null while no video driver is initialised.
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "none";
}

// Keeps the stored size and the engine's Screen in step. If the drawable size comes back as zero,
// the window size stands in for it.
void SdlWindow::RefreshSize() {
    SDL_GL_GetDrawableSize(m_window, &m_width, &m_height);
    if (m_width <= 0 || m_height <= 0) SDL_GetWindowSize(m_window, &m_width, &m_height);
    Screen::SetSize(m_width, m_height);
}

void SdlWindow::PumpEvents(Engine& engine) {
    m_pointer.BeginPump();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: m_quit = true; break;
            case SDL_KEYDOWN:
                // Key repeat is ignored, or holding F11 would flip the mode over and over.
                if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) ToggleFullScreen();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED: engine.SetFocus(true); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: engine.SetFocus(false); break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED: RefreshSize(); break;
                    default: break;
                }
                break;
            default: break;
        }
        // Runs after the switch, so a resize has already updated m_width and m_height when later
        // events in the queue are converted.
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        m_pointer.OnEvent(e, Vec2(static_cast<float>(ww), static_cast<float>(wh)),
                          Vec2(static_cast<float>(m_width), static_cast<float>(m_height)));
    }
}

void SdlWindow::ToggleFullScreen() {
    // Full screen at the desktop's own resolution: no mode switch, and the size events that follow
    // carry the new drawable size.
    if (SDL_SetWindowFullscreen(m_window, FullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        Log::Warning(std::string("Window: cannot switch full screen (") + SDL_GetError() + ")");
    // Reads the size at once rather than waiting for the size events; after a failed switch it
    // merely reads the current size again.
    RefreshSize();
}

// SDL's desktop flag includes the bit of ordinary full screen, so either mode counts.
bool SdlWindow::FullScreen() const { return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void SdlWindow::Swap() { SDL_GL_SwapWindow(m_window); }

}  // namespace Platform
