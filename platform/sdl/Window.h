#pragma once
// The desktop window: an SDL window with an OpenGL 3.3 core context, the pointer it feeds (mouse
// button 0 and the first finger, which behave the same), and its event pump. Window coordinates
// are turned into screen pixels with the origin at the bottom left, y up, as the UI expects.
#include <memory>
#include <string>
#include <vector>

#include "platform/Input.h"

struct SDL_Window;
union SDL_Event;

namespace Platform {

class Engine;

// Pointer events gathered from the window's event queue, handed to the input system once a frame
// (through the source from Source()). Events of one pump that no frame took are dropped at the next.
class SdlPointer {
public:
    SdlPointer() { m_pending.reserve(64); }
    // Fed by the window: one SDL event; window size in window coordinates, drawable in pixels.
    void OnEvent(const SDL_Event& e, Vec2 windowSize, Vec2 drawableSize);
    void BeginPump() { m_pending.clear(); }
    void Drain(std::vector<PointerEvent>& out);
    // A pointer source for the input system that reads this pointer (which must outlive it).
    std::unique_ptr<PointerSource> Source();

private:
    void Push(PointerEvent::Kind kind, Vec2 position);
    std::vector<PointerEvent> m_pending;
    bool m_mouseDown = false;
    bool m_fingerDown = false;
    long long m_finger = 0;  // the finger that is the pointer while m_fingerDown
};

struct WindowConfig {
    std::string title = "Stop & Go";
    int width = 540;   // portrait, phone-like
    int height = 960;
    bool hidden = false;  // offscreen drawing: a window that never shows
    bool vsync = true;
};

class SdlWindow {
public:
    // Opens SDL's video, the window and its GL context; null with `reason` when there is no display
    // or any of that fails. Without DISPLAY and WAYLAND_DISPLAY only a hidden window is attempted,
    // on SDL's offscreen video driver.
    static std::unique_ptr<SdlWindow> Open(const WindowConfig& config, std::string& reason);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Drains SDL's event queue into the engine: quit, focus, size, F11, pointer. The screen size
    // (Screen::SetSize) follows the drawable size.
    void PumpEvents(Engine& engine);
    void Swap();
    // F11 switches between the window and full screen.
    void ToggleFullScreen();
    bool FullScreen() const;
    // Whether a quit (window closed) came in.
    bool QuitReceived() const { return m_quit; }
    // The drawable size in pixels.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The pointer this window feeds: install Pointer().Source() in the input system.
    SdlPointer& Pointer() { return m_pointer; }
    const char* VideoDriver() const;
    bool Hidden() const { return m_hidden; }

private:
    SdlWindow() = default;
    void RefreshSize();

    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    SdlPointer m_pointer;
    int m_width = 0, m_height = 0;
    bool m_quit = false;
    bool m_hidden = false;
};

}  // namespace Platform
