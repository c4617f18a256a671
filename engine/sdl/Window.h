#pragma once
// The desktop window: an SDL window with an OpenGL 3.3 core context, the pointer it feeds (mouse
// button 0 and the first finger, which behave the same), and its event pump. Window coordinates
// are turned into screen pixels with the origin at the bottom left, y up, as the UI expects.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/Input.h"

struct SDL_Window;
union SDL_Event;

namespace Platform {

class Engine;

// Pointer events gathered from the window's event queue, handed to the input system once a frame
// (through the source from Source()). Events wait for the next frame however many pumps come first
// (the desktop loop pumps without running frames while the window is away), so a press or a release
// is never lost; moves in a row are kept as the last one, which keeps the wait bounded.
class SdlPointer {
public:
    SdlPointer() { m_pending.reserve(64); }
    // Fed by the window: one SDL event; window size in window coordinates, drawable in pixels.
    void OnEvent(const SDL_Event& e, Vec2 windowSize, Vec2 drawableSize);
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

// Keys gathered from the window's event queue, handed to the input system once a frame (through
// the source from Source()): Space, Up and W run; Left or A and Right or D steer; Enter (either)
// submits; Escape cancels. Keys are read by their place on the keyboard (scancodes), so W, A and D
// sit under the same fingers on every layout. Held keys repeat: repeats change nothing.
class SdlKeys {
public:
    void OnEvent(const SDL_Event& e);
    // Nothing stays held once the window loses the keyboard (its key-ups go elsewhere).
    void ReleaseAll() { m_held = 0; }
    // The keys now and the presses since the last call.
    KeyState Take();
    // A key source for the input system that reads these keys (which must outlive it).
    std::unique_ptr<KeySource> Source();

private:
    uint32_t m_held = 0;  // one bit per key of kKeys (Window.cpp)
    bool m_runPressed = false;
    int m_submits = 0, m_cancels = 0;
};

// Where the window was and how big, to open it the same way next run.
struct WindowPlacement {
    int x = 0, y = 0;           // the window's position on the desktop
    int width = 0, height = 0;  // its size in window coordinates, out of full screen
    bool fullScreen = false;
};
// The placement saved in `file`: none when there is no file; a damaged file (not JSON, a field
// missing or of the wrong type, a size out of range) is ignored with a warning naming it.
std::optional<WindowPlacement> LoadWindowPlacement(const std::filesystem::path& file);
// Writes the placement (a whole new file, then renamed over the old); a warning when it cannot.
void SaveWindowPlacement(const std::filesystem::path& file, const WindowPlacement& placement);

struct WindowConfig {
    std::string title = "Stop & Go";
    int width = 540;   // portrait, phone-like
    int height = 960;
    bool hidden = false;  // offscreen drawing: a window that never shows
    bool vsync = true;
    // Opens where it was last time (a position off every display is centred instead).
    std::optional<WindowPlacement> placement;
    // The window's icon (an image file); none when empty, a warning when it cannot be read.
    std::filesystem::path icon;
};

class SdlWindow {
public:
    // Opens SDL's video, the window and its GL context; null with `reason` when there is no display
    // or any of that fails. Without DISPLAY and WAYLAND_DISPLAY only a hidden window is attempted,
    // on SDL's offscreen video driver. A shown window is refused on the offscreen and dummy drivers
    // (what SDL falls back to when the display named cannot be opened): nobody would see it.
    static std::unique_ptr<SdlWindow> Open(const WindowConfig& config, std::string& reason);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Drains SDL's event queue into the engine: quit, focus, size, F11, pointer, keys. The screen
    // size (Screen::SetSize) follows the drawable size. Without `followFocus` the window's focus,
    // hiding and minimising are left out: frames that are not played in real time (a screenshot's)
    // must come out the same whatever other windows on the desktop do meanwhile.
    void PumpEvents(Engine& engine, bool followFocus = true);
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
    // The keys this window feeds: install Keys().Source() in the input system.
    SdlKeys& Keys() { return m_keys; }
    // Where the window is now: its last position and size out of full screen, and whether it is.
    WindowPlacement Placement() const;
    const char* VideoDriver() const;
    bool Hidden() const { return m_hidden; }
    // The refresh rate of the display the window is on, in frames a second; 0 when unknown.
    int RefreshRate() const;

private:
    SdlWindow() = default;
    void RefreshSize();
    void RememberWindowed();
    void Place(const WindowPlacement& placement);

    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    SdlPointer m_pointer;
    SdlKeys m_keys;
    WindowPlacement m_windowed;  // the last geometry seen out of full screen
    int m_width = 0, m_height = 0;
    bool m_quit = false;
    bool m_hidden = false;
    bool m_pausedHidden = false;  // the window was hidden (a page in a background tab) while it had the focus
};

}  // namespace Platform
