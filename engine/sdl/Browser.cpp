// The web browser's own half of the backend (built to WebAssembly in place of DesktopLoop.cpp and
// Fonts.cpp): the page's animation frames drive the loop, the sound device opens at once (there
// are no threads), the prefs store's file system is copied to the browser's storage after every
// write, and the texts' font is the one shipped with the page.
#include <emscripten.h>

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <span>
#include <system_error>
#include <utility>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/input/Haptics.h"
#include "engine/sdl/Desktop.h"
#include "engine/sdl/Fonts.h"
#include "engine/sdl/SdlAudio.h"
#include "engine/sdl/Target.h"
#include "engine/store/Prefs.h"

namespace Platform {

namespace {

// Where the page's files put the text font (see scripts/web).
constexpr const char* kPageFont = "/fonts/DejaVuSans.ttf";

struct Loop {
    Desktop* desktop;
    Engine* engine;
    long maxFrames;
    double maxSeconds;
    long pass = 0;
    double elapsed = 0.0;
    double last = 0.0;  // ms, emscripten_get_now
    bool away = false;
};

void End(Loop& loop) {
    emscripten_cancel_main_loop();
    loop.engine->Quit();
    // The page learns that the game is over (the browser test waits for it).
    EM_ASM({ if (Module.onGameEnd) Module.onGameEnd(); });
}

void Step(void* arg) {
    Loop& loop = *static_cast<Loop*>(arg);
    Engine& engine = *loop.engine;
    SdlWindow& window = loop.desktop->Window();
    window.PumpEvents(engine);
    if (window.QuitReceived() || engine.QuitRequested()) return End(loop);
    const double now = emscripten_get_now();
    if (!engine.HasFocus()) {
        // Paused while the page is hidden or has lost the focus; the time away is in no frame.
        loop.away = true;
        return;
    }
    double delta = (now - loop.last) / 1000.0;
    if (loop.pass == 0 || loop.away) delta = 1.0 / 60.0;  // nothing to measure yet, or back from away
    loop.away = false;
    loop.last = now;
    engine.Frame(std::max(delta, 1e-6));
    // The browser shows the canvas when the frame returns; no swap to ask for.
    if (loop.desktop->onFirstFrame) std::exchange(loop.desktop->onFirstFrame, nullptr)();
    loop.elapsed += delta;
    ++loop.pass;
    if ((loop.maxFrames >= 0 && loop.pass >= loop.maxFrames) || (loop.maxSeconds >= 0.0 && loop.elapsed >= loop.maxSeconds))
        End(loop);
}

// The page's vibration call (a phone's browser; a refused or failing call does nothing).
class BrowserHaptics : public HapticsDevice {
public:
    void Vibrate(std::span<const int> pattern) override {
        EM_ASM(
            {
                var p = [];
                for (var i = 0; i < $1; i++) p.push(HEAP32[($0 >> 2) + i]);
                try { navigator.vibrate(p); } catch (e) {}
            },
            pattern.data(), static_cast<int>(pattern.size()));
    }
};

}  // namespace

bool Target::FilesArriving() { return EM_ASM_INT({ return Module.sgFilesArriving ? 1 : 0; }) != 0; }

void Desktop::OpenAudio(AudioSystem& audio) { audio.SetOutput(std::make_unique<SdlAudioOutput>()); }

// Only a touch device that offers the vibration call counts: a desktop browser offers the call
// without anything to vibrate.
void Desktop::OpenHaptics() {
    const int can = EM_ASM_INT({ return (navigator.maxTouchPoints > 0 && typeof navigator.vibrate === 'function') ? 1 : 0; });
    if (can) Haptics::Install(std::make_unique<BrowserHaptics>());
}

void Desktop::KeepSaves(Engine& engine) {
    // The page's pre-run script mounted the browser's storage over the data folder; a write is in
    // that storage once the copy started here has finished (shortly after the call returns).
    engine.GetPrefs().AfterWrite([] { EM_ASM({ if (Module.saveToStorage) Module.saveToStorage(); }); });
}

// The browser's animation frames set the pace: `minFrameSeconds` holds no frame back here.
Desktop::RunEnd Desktop::Run(Engine& engine, long maxFrames, double maxSeconds, double /*minFrameSeconds*/) {
    // Lives as long as the page: the loop goes on after this call returns.
    auto* loop = new Loop{this, &engine, maxFrames, maxSeconds};
    loop->last = emscripten_get_now();
    // 0 frames per second: the browser's own animation frames; 0: return now, unwinding nothing.
    emscripten_set_main_loop_arg(Step, loop, 0, 0);
    return RunEnd::InBackground;
}

FontLookup FindFont(const std::string& family, const std::string& package) {
    FontLookup out;
    std::error_code ec;
    if (std::filesystem::exists(kPageFont, ec)) {
        out.file = kPageFont;
        out.exact = true;
    } else {
        out.message = "the font '" + family + "' (Debian package " + package + ") is not among the page's files at " +
                      kPageFont;
    }
    return out;
}

}  // namespace Platform
