#include "app/PageRun.h"

#include <exception>
#include <utility>

#include "app/OutcomeWatcher.h"
#include "app/Recording.h"
#include "engine/core/Log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

using namespace Platform;

namespace StopGo {

namespace {

struct LastRun {
    std::unique_ptr<RunRecorder> recorder;
    std::filesystem::path file;
    bool warned = false;
};

// Lives as long as the page: the page's frames go on after the game's start returns.
LastRun* g_lastRun = nullptr;

[[maybe_unused]] void WriteLastRun() {  // called by the page only
    if (!g_lastRun) return;
    try {
        SaveRecording(g_lastRun->recorder->Finish(), g_lastRun->file);
    } catch (const std::exception& e) {
        // Said once: a full storage fails every time, and the game plays on without the file.
        if (!g_lastRun->warned) Log::Warning(e.what());
        g_lastRun->warned = true;
        return;
    }
#ifdef __EMSCRIPTEN__
    // To the browser's storage with the saves, and the page's link shown.
    EM_ASM({ if (Module.sgLastRunWritten) Module.sgLastRunWritten(); });
#endif
}

}  // namespace

bool PageKeepsLastRun() {
#ifdef __EMSCRIPTEN__
    // The node build has no page: its runs are headless and end as the desktop's do.
    return EM_ASM_INT({ return typeof document !== 'undefined' ? 1 : 0; }) != 0;
#else
    return false;
#endif
}

void KeepLastRun(Engine& engine, std::unique_ptr<RunRecorder> recorder, std::filesystem::path file) {
    if (!PageKeepsLastRun() || !recorder) return;
    delete std::exchange(g_lastRun, new LastRun{std::move(recorder), std::move(file)});
    // Each level's end, as a spectator sees it (the win or lose page settled). Written once the
    // frame is over, so that the pose the file ends on is the one after a whole frame, as a
    // replay checks it.
    OutcomeWatcher::Attach(engine, [](const LevelOutcome&) {
#ifdef __EMSCRIPTEN__
        emscripten_async_call([](void*) { WriteLastRun(); }, nullptr, 0);
#endif
    });
}

}  // namespace StopGo

#ifdef __EMSCRIPTEN__
// Called by the page (web/lastrun.js) when it is hidden or left.
extern "C" EMSCRIPTEN_KEEPALIVE void sg_write_last_run() { StopGo::WriteLastRun(); }
#endif
