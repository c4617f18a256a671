#include "engine/sdl/Window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/UI.h"
#include "engine/sdl/SpriteDecoder.h"
#include "engine/sdl/Target.h"

namespace Platform {

// ---- pointer ----------------------------------------------------------------------------------

namespace {
class SdlPointerSource : public PointerSource {
public:
    explicit SdlPointerSource(SdlPointer& p) : m_pointer(p) {}
    void Poll(const PointerClock&, std::vector<PointerEvent>& out) override { m_pointer.Drain(out); }

private:
    SdlPointer& m_pointer;
};

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}
}  // namespace

std::unique_ptr<PointerSource> SdlPointer::Source() { return std::make_unique<SdlPointerSource>(*this); }

void SdlPointer::Drain(std::vector<PointerEvent>& out) {
    out.insert(out.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
}

void SdlPointer::Push(PointerEvent::Kind kind, Vec2 position) {
    // Moves in a row add up to the last one: the motion axis reads the same, the UI sees it once.
    if (kind == PointerEvent::Move && !m_pending.empty() && m_pending.back().kind == PointerEvent::Move) {
        m_pending.back().position = position;
        return;
    }
    m_pending.push_back({kind, position});
}

void SdlPointer::OnEvent(const SDL_Event& e, Vec2 windowSize, Vec2 drawableSize) {
    // Window coordinates have y down from the top; the screen has y up from the bottom.
    const Vec2 scale = drawableSize / glm::max(windowSize, Vec2(1.f));
    auto fromWindow = [&](int x, int y) {
        return Vec2(static_cast<float>(x) * scale.x, drawableSize.y - static_cast<float>(y) * scale.y);
    };
    auto fromFinger = [&](float x, float y) { return Vec2(x * drawableSize.x, (1.f - y) * drawableSize.y); };
    switch (e.type) {
        // Touches also arrive as synthesised mouse events: those are skipped, the fingers count.
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || m_fingerDown) break;
            m_mouseDown = true;
            Push(PointerEvent::Down, fromWindow(e.button.x, e.button.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !m_mouseDown) break;
            m_mouseDown = false;
            Push(PointerEvent::Up, fromWindow(e.button.x, e.button.y));
            break;
        case SDL_MOUSEMOTION:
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
            if (!m_fingerDown || static_cast<long long>(e.tfinger.fingerId) != m_finger) break;
            m_fingerDown = false;
            Push(PointerEvent::Up, fromFinger(e.tfinger.x, e.tfinger.y));
            // A lifted finger is no longer over anything.
            Push(PointerEvent::Leave, fromFinger(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_LEAVE && !m_mouseDown && !m_fingerDown) {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                Push(PointerEvent::Leave, fromWindow(x, y));
            }
            break;
        default: break;
    }
}

// ---- keys -------------------------------------------------------------------------------------

namespace {
enum class KeyRole : uint8_t { Run, Left, Right, Submit, Cancel };
struct KeyBinding {
    SDL_Scancode code;
    KeyRole role;
};
constexpr KeyBinding kKeys[] = {
    {SDL_SCANCODE_SPACE, KeyRole::Run},    {SDL_SCANCODE_UP, KeyRole::Run},         {SDL_SCANCODE_W, KeyRole::Run},
    {SDL_SCANCODE_LEFT, KeyRole::Left},    {SDL_SCANCODE_A, KeyRole::Left},         {SDL_SCANCODE_RIGHT, KeyRole::Right},
    {SDL_SCANCODE_D, KeyRole::Right},      {SDL_SCANCODE_RETURN, KeyRole::Submit},  {SDL_SCANCODE_KP_ENTER, KeyRole::Submit},
    {SDL_SCANCODE_ESCAPE, KeyRole::Cancel},
};
constexpr uint32_t Bit(size_t i) { return 1u << i; }
uint32_t HeldWith(uint32_t held, KeyRole role) {
    uint32_t mask = 0;
    for (size_t i = 0; i < std::size(kKeys); ++i)
        if (kKeys[i].role == role) mask |= Bit(i);
    return held & mask;
}

class SdlKeySource : public KeySource {
public:
    explicit SdlKeySource(SdlKeys& k) : m_keys(k) {}
    KeyState Poll() override { return m_keys.Take(); }

private:
    SdlKeys& m_keys;
};
}  // namespace

void SdlKeys::OnEvent(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return;
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        if (kKeys[i].code != e.key.keysym.scancode) continue;
        if (e.type == SDL_KEYUP) {
            m_held &= ~Bit(i);
            return;
        }
        if (e.key.repeat) return;
        m_held |= Bit(i);
        switch (kKeys[i].role) {
            case KeyRole::Run: m_runPressed = true; break;
            case KeyRole::Submit: ++m_submits; break;
            case KeyRole::Cancel: ++m_cancels; break;
            default: break;
        }
        return;
    }
}

KeyState SdlKeys::Take() {
    KeyState k;
    k.run = HeldWith(m_held, KeyRole::Run) != 0;
    k.runPressed = m_runPressed;
    // Both ways held: they cancel out, as two fingers dragging apart would.
    k.steer = (HeldWith(m_held, KeyRole::Right) ? 1.f : 0.f) - (HeldWith(m_held, KeyRole::Left) ? 1.f : 0.f);
    k.submits = m_submits;
    k.cancels = m_cancels;
    m_runPressed = false;
    m_submits = m_cancels = 0;
    return k;
}

std::unique_ptr<KeySource> SdlKeys::Source() { return std::make_unique<SdlKeySource>(*this); }

// ---- placement --------------------------------------------------------------------------------

namespace {
// Sizes outside this are not a window anyone left behind: the file is damaged.
constexpr int kMinSide = 100, kMaxSide = 32768;
// A placement is a hundred bytes; anything much larger is not one.
constexpr std::uintmax_t kMaxPlacementBytes = 4096;
}  // namespace

std::optional<WindowPlacement> LoadWindowPlacement(const std::filesystem::path& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) return std::nullopt;
    auto damaged = [&](const std::string& why) -> std::optional<WindowPlacement> {
        Log::Warning("Window: ignoring the damaged placement file '" + file.string() + "' (" + why + ")");
        return std::nullopt;
    };
    // Outside input like any file: a folder or a pipe of that name is not read (a pipe would hold
    // the start for ever), nor a file far larger than a placement.
    if (!std::filesystem::is_regular_file(status)) return damaged("not a regular file");
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return damaged("cannot be read: " + ec.message());
    if (size > kMaxPlacementBytes) return damaged("larger than " + std::to_string(kMaxPlacementBytes) + " bytes");
    std::ifstream in(file, std::ios::binary);
    if (!in) return damaged("cannot be read");
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) return damaged("not a JSON object");
    WindowPlacement p;
    for (auto [key, field] : {std::pair{"x", &p.x}, {"y", &p.y}, {"width", &p.width}, {"height", &p.height}}) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) return damaged(std::string("\"") + key + "\" is not a whole number");
        const auto v = it->get<long long>();
        if (v < -kMaxSide || v > kMaxSide) return damaged(std::string("\"") + key + "\" is out of range");
        *field = static_cast<int>(v);
    }
    if (p.width < kMinSide || p.height < kMinSide) return damaged("the size is out of range");
    const auto full = j.find("fullScreen");
    if (full == j.end() || !full->is_boolean()) return damaged("\"fullScreen\" is not true or false");
    p.fullScreen = full->get<bool>();
    return p;
}

void SaveWindowPlacement(const std::filesystem::path& file, const WindowPlacement& p) {
    const nlohmann::json j = {{"x", p.x}, {"y", p.y}, {"width", p.width}, {"height", p.height}, {"fullScreen", p.fullScreen}};
    std::filesystem::path temp = file;
    temp += ".new";
    // Made afresh, never opened through what is there: a link planted under the temporary name
    // would have the game write wherever it points. Whatever is there (a leftover of a crash, a
    // link) is removed first; unlinking a link never touches its target.
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Warning("Window: cannot write the placement file '" + temp.string() + "' (" + std::strerror(errno) + ")");
        return;
    }
    const std::string text = j.dump(1) + '\n';
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) != 0 || !written) {
        Log::Warning("Window: cannot write the placement file '" + temp.string() + "'");
        ::unlink(temp.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) Log::Warning("Window: cannot write the placement file '" + file.string() + "' (" + ec.message() + ")");
}

// ---- window -----------------------------------------------------------------------------------

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowConfig& config, std::string& reason) {
    if (!Target::kInBrowser && !HasDisplay()) {
        if (!config.hidden) {
            reason = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
            return nullptr;
        }
        // Drawing without a display at all: SDL's offscreen driver renders through EGL.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    // Touch screens send fingers; mice must not pose as fingers.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = std::string("cannot start SDL video: ") + SDL_GetError();
        return nullptr;
    }
    if (!Target::kInBrowser && !config.hidden) {
        // Where the display named cannot be opened, SDL falls back to a driver that shows nothing:
        // a window no person can see is no window. Those drivers serve only hidden drawing.
        const char* driver = SDL_GetCurrentVideoDriver();
        const std::string name = driver ? driver : "";
        if (name == "offscreen" || name == "dummy") {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            const char* x = std::getenv("DISPLAY");
            const char* w = std::getenv("WAYLAND_DISPLAY");
            std::string where;
            if (x && *x) where += "DISPLAY=" + std::string(x);
            if (w && *w) where += (where.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + w;
            reason = "no display could be opened at " + where + "; SDL found only its " + name + " video driver";
            return nullptr;
        }
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, Gl::kContextMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, Gl::kContextMinor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, Gl::kContextProfile);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);

    std::unique_ptr<SdlWindow> w(new SdlWindow());
    w->m_hidden = config.hidden;
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    w->m_window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                                   config.height, flags);
    if (!w->m_window) {
        reason = std::string("cannot open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    w->m_context = SDL_GL_CreateContext(w->m_window);
    if (!w->m_context) {
        reason = std::string("cannot create an ") + Gl::kContextName + " context: " + SDL_GetError();
        return nullptr;  // the destructor closes the window
    }
    SDL_GL_MakeCurrent(w->m_window, w->m_context);
    if (Gl::LoadedVersion() < Gl::kContextMajor * 10 + Gl::kContextMinor) {
        reason = std::string(Gl::kContextName) + " is not available";
        return nullptr;
    }
    if (config.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!config.vsync) SDL_GL_SetSwapInterval(0);
    if (!config.icon.empty()) {
        // Decoded as the sprites are, within their 4096-pixel sides: a small file claiming a huge
        // image must not cost gigabytes at start.
        SpriteDecoder::Image image = SpriteDecoder::Decode(config.icon);
        SDL_Surface* icon = image.Ok() ? SDL_CreateRGBSurfaceWithFormatFrom(image.rgba.data(), image.width, image.height,
                                                                            32, image.width * 4, SDL_PIXELFORMAT_RGBA32)
                                       : nullptr;
        if (icon) {
            SDL_SetWindowIcon(w->m_window, icon);
            SDL_FreeSurface(icon);
        } else {
            Log::Warning("Window: cannot read the icon '" + config.icon.string() + "' (" +
                         (image.Ok() ? std::string(SDL_GetError()) : image.error) + ")");
        }
    }
    w->RememberWindowed();
    if (config.placement) w->Place(*config.placement);
    w->RefreshSize();
    return w;
}

void SdlWindow::Place(const WindowPlacement& asked) {
    // No larger than the largest display: a larger saved size (16384 x 16384 cost 2.5 GB) cannot be
    // drawn, and saved back at the end it would be asked for at every start.
    WindowPlacement p = asked;
    int widest = 0, tallest = 0;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        widest = std::max(widest, bounds.w);
        tallest = std::max(tallest, bounds.h);
    }
    if (widest > 0) p.width = std::min(p.width, widest);
    if (tallest > 0) p.height = std::min(p.height, tallest);
    SDL_SetWindowSize(m_window, p.width, p.height);
    // Only a position on a display that is there now: a window saved on a screen since unplugged
    // would open out of sight.
    const SDL_Rect saved{p.x, p.y, p.width, p.height};
    bool visible = false;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds, overlap;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_IntersectRect(&saved, &bounds, &overlap) &&
            overlap.w >= kMinSide && overlap.h >= kMinSide / 2)
            visible = true;
    }
    if (visible) SDL_SetWindowPosition(m_window, p.x, p.y);
    else SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    RememberWindowed();
    if (p.fullScreen && !FullScreen()) ToggleFullScreen();
    // The window manager may take its time over the new geometry: the one asked for is the one
    // to come back to.
    m_windowed.width = p.width;
    m_windowed.height = p.height;
    if (visible) {
        m_windowed.x = p.x;
        m_windowed.y = p.y;
    }
}

void SdlWindow::RememberWindowed() {
    if (FullScreen()) return;
    SDL_GetWindowPosition(m_window, &m_windowed.x, &m_windowed.y);
    SDL_GetWindowSize(m_window, &m_windowed.width, &m_windowed.height);
}

WindowPlacement SdlWindow::Placement() const {
    WindowPlacement p = m_windowed;
    p.fullScreen = FullScreen();
    return p;
}

SdlWindow::~SdlWindow() {
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int SdlWindow::RefreshRate() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(m_window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return std::max(mode.refresh_rate, 0);
}

const char* SdlWindow::VideoDriver() const {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "none";
}

void SdlWindow::RefreshSize() {
    SDL_GL_GetDrawableSize(m_window, &m_width, &m_height);
    if (m_width <= 0 || m_height <= 0) SDL_GetWindowSize(m_window, &m_width, &m_height);
    Screen::SetSize(m_width, m_height);
    // A high-density display draws several pixels per window unit (a browser's device pixel ratio).
    int points = 0, pointsHigh = 0;
    SDL_GetWindowSize(m_window, &points, &pointsHigh);
    Screen::SetPixelsPerPoint(points > 0 ? static_cast<float>(m_width) / static_cast<float>(points) : 1.f);
}

namespace {
// The window events that give the game the focus or take it away.
bool FocusEvent(Uint8 event) {
    switch (event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: return true;
        default: return false;
    }
}
}  // namespace

void SdlWindow::PumpEvents(Engine& engine, bool followFocus) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: m_quit = true; break;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) ToggleFullScreen();
                break;
            case SDL_WINDOWEVENT:
                if (!followFocus && FocusEvent(e.window.event)) break;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED: engine.SetFocus(true); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        engine.SetFocus(false);
                        m_keys.ReleaseAll();
                        break;
                    // A hidden window (a minimised one, a page whose tab is in the background)
                    // pauses and silences the game as losing the focus does, until it shows again.
                    case SDL_WINDOWEVENT_HIDDEN:
                    case SDL_WINDOWEVENT_MINIMIZED:
                        if (engine.HasFocus()) {
                            m_pausedHidden = true;
                            engine.SetFocus(false);
                            m_keys.ReleaseAll();
                        }
                        break;
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                        if (m_pausedHidden) {
                            m_pausedHidden = false;
                            engine.SetFocus(true);
                        }
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                        RefreshSize();
                        RememberWindowed();
                        break;
                    case SDL_WINDOWEVENT_MOVED: RememberWindowed(); break;
                    default: break;
                }
                break;
            default: break;
        }
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        m_pointer.OnEvent(e, Vec2(static_cast<float>(ww), static_cast<float>(wh)),
                          Vec2(static_cast<float>(m_width), static_cast<float>(m_height)));
        m_keys.OnEvent(e);
    }
}

void SdlWindow::ToggleFullScreen() {
    // Full screen at the desktop's own resolution: no mode switch, and the size events that follow
    // carry the new drawable size. The window's own geometry is kept for the way back (and the
    // next run).
    RememberWindowed();
    if (SDL_SetWindowFullscreen(m_window, FullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        Log::Warning(std::string("Window: cannot switch full screen (") + SDL_GetError() + ")");
    RefreshSize();
}

bool SdlWindow::FullScreen() const { return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void SdlWindow::Swap() { SDL_GL_SwapWindow(m_window); }

}  // namespace Platform
