#include "app/App.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/CommandLine.h"
#include "platform/Analytics.h"
#include "platform/DataDir.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/SceneData.h"

#ifndef SG_DEFAULT_ASSETS
#define SG_DEFAULT_ASSETS "assets"
#endif

namespace StopGo {
namespace {

using namespace Platform;

constexpr double kHeadlessFrame = 1.0 / 60.0;

int RunPrefs(const CommandLine& cl) {
    const std::filesystem::path dir = ResolveDataDir(cl.dataDir);
    const std::filesystem::path file = dir / "prefs.sqlite3";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return 0;  // nothing stored yet; create nothing
    auto store = PrefsStore::Open(file);
    for (auto& [key, value] : store->Dump()) std::cout << key << '=' << value << '\n';
    return 0;
}

int RunGame(const CommandLine& cl) {
    if (cl.logFile) Log::AddSink(Log::FileSink(*cl.logFile));

    const std::filesystem::path assets = cl.assets ? std::filesystem::path(*cl.assets) : SG_DEFAULT_ASSETS;
    auto library = SceneLibrary::Open(assets);

    const std::filesystem::path dataDir = ResolveDataDir(cl.dataDir);
    EnsureWritableDir(dataDir);

    bool headless = cl.headless;
    if (!headless) {
        // The desktop window arrives with its backend; until then a plain start runs headless.
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!display || !*display) && (!wayland || !*wayland))
            Log::Warning("no display found: running headless");
        else
            Log::Warning("this build has no window backend: running headless");
        headless = true;
    }

    Engine engine;
    engine.SetPrefs(PrefsStore::Open(dataDir / "prefs.sqlite3"));
    engine.SetAnalytics(std::make_unique<Analytics>(dataDir / std::string(Analytics::FileName)));
    if (cl.seed) Random::Seed(*cl.seed);
    engine.SetSceneLibrary(library);
    engine.LoadSceneNow(0);

    long framesLeft = cl.frames ? *cl.frames : -1;
    if (cl.simSeconds) framesLeft = static_cast<long>(std::ceil(*cl.simSeconds / kHeadlessFrame - 1e-9));
    while (framesLeft != 0 && !engine.QuitRequested()) {
        engine.Frame(kHeadlessFrame);
        if (framesLeft > 0) --framesLeft;
    }
    engine.Quit();
    return 0;
}

}  // namespace

int RunApp(int argc, char** argv) {
    CommandLine cl;
    try {
        cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "stopgo: %s\n\n%s", e.message.c_str(), UsageText());
        return 2;
    }
    try {
        switch (cl.command) {
            case CommandLine::Command::Help: std::fputs(UsageText(), stdout); return 0;
            case CommandLine::Command::Prefs: return RunPrefs(cl);
            case CommandLine::Command::Play: return RunGame(cl);
        }
    } catch (const std::exception& e) {
        // Bad scene data, an unreadable prefs store, a data directory that cannot be written.
        std::fprintf(stderr, "stopgo: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace StopGo
