#include "app/App.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <unistd.h>

#include "app/AssetsDir.h"
#include "app/Bot.h"
#include "app/CommandLine.h"
#include "app/Ghost.h"
#include "app/OutcomeWatcher.h"
#include "app/PageRun.h"
#include "app/Recording.h"
#include "engine/store/Analytics.h"
#include "engine/store/DataDir.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "engine/core/Random.h"
#include "engine/core/Threads.h"
#include "engine/input/RunRecording.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "engine/sdl/Desktop.h"

#ifndef SG_DEFAULT_ASSETS
#define SG_DEFAULT_ASSETS ""
#endif

namespace StopGo {
namespace {

using namespace Platform;

// The length of one simulated frame: --frame-seconds, else 1/60 s.
double FrameSeconds(const CommandLine& cl) { return cl.frameSeconds.value_or(1.0 / 60.0); }

// The frames that make up `seconds` of simulated time.
long FramesFor(const CommandLine& cl, double seconds) {
    return static_cast<long>(std::ceil(seconds / FrameSeconds(cl) - 1e-9));
}

int RunPrefs(const CommandLine& cl) {
    const std::filesystem::path dir = ResolveDataDir(cl.dataDir);
    // Nothing stored yet is an empty listing; a data directory that is a file or a dangling link
    // is an error, as the game would find it.
    const bool haveDir = ExistingDir(dir);
    const std::filesystem::path file = dir / "prefs.sqlite3";
    std::error_code ec;
    if (cl.repair && (!haveDir || !std::filesystem::exists(std::filesystem::symlink_status(file, ec)))) {
        // A repair makes no store where there was none: the game makes its own at its start.
        std::cout << "no store at " << file.string() << "; nothing to repair\n";
        return 0;
    }
    if (!haveDir) return 0;
    if (cl.repair) {
        auto repaired = PrefsStore::Repair(file);
        if (repaired.movedTo) {
            std::cout << "moved the damaged store " << file.string() << " to " << repaired.movedTo->string() << '\n'
                      << "started a fresh store at " << file.string() << '\n';
        } else {
            std::cout << "the store " << file.string() << " is sound; nothing to repair\n";
        }
        return 0;
    }
    auto store = PrefsStore::Open(file, PrefsStore::Access::Read);
    for (auto& [key, value] : store->Dump()) std::cout << key << '=' << value << '\n';
    return 0;
}

// Headless frames until the game quits, or until --frames / --sim-seconds (or `defaultFrames`
// when neither is given; -1: no limit). `firstFrame`, if set, is called after the first.
int RunHeadless(Engine& engine, const CommandLine& cl, long defaultFrames = -1,
                std::function<void()> firstFrame = {}) {
    long framesLeft = cl.frames ? *cl.frames : defaultFrames;
    if (cl.simSeconds) framesLeft = FramesFor(cl, *cl.simSeconds);
    const double frame = FrameSeconds(cl);
    while (framesLeft != 0 && !engine.QuitRequested()) {
        engine.Frame(frame);
        if (firstFrame) std::exchange(firstFrame, nullptr)();
        if (framesLeft > 0) --framesLeft;
    }
    engine.Quit();
    return 0;
}

// A plain start on a machine without a display plays one level headless with the win bot, which
// quits once the level is over; one level's worth of simulated time stays the limit in case the
// bot cannot get through.
constexpr double kOneLevelSeconds = 180.0;
int RunOneHeadlessLevel(Engine& engine, const CommandLine& cl, std::function<void()> firstFrame) {
    return RunHeadless(engine, cl, FramesFor(cl, kOneLevelSeconds), std::move(firstFrame));
}

// The frames a screenshot waits for: a few to let the scene settle, or as many as asked (fewer
// when the game quits first, as a bot does once its levels are played).
long ScreenshotFrames(const CommandLine& cl) {
    if (cl.frames) return std::max(*cl.frames, 1L);
    if (cl.simSeconds) return std::max(FramesFor(cl, *cl.simSeconds), 1L);
    return 4;  // three settling frames, then the one saved
}

// A bot's line after each level, on stdout at once so that a watcher sees the levels as they end.
void PrintOutcomeText(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}
void PrintOutcome(const LevelOutcome& outcome) { PrintOutcomeText(FormatOutcome(outcome)); }

// The exit status of a run a bot played: a bot stuck on a screen is a runtime error.
int BotStatus(const Bot* bot) {
    if (bot && bot->Failed()) throw std::runtime_error("bot: " + bot->Failure());
    return 0;
}

// With --timings, the moments of the start, in milliseconds from main(), printed as one line once
// the first frame is shown (in the window) or run (headless).
class StartTimings {
public:
    using Clock = std::chrono::steady_clock;
    explicit StartTimings(Clock::time_point start) : m_start(start) {}
    double Now() const { return std::chrono::duration<double, std::milli>(Clock::now() - m_start).count(); }
    void Window() { m_window = Now(); }
    void FirstScene() { m_scene = Now(); }
    void FirstFrame() {
        std::printf("timings: window %.0f ms, first scene %.0f ms, first frame %.0f ms\n", m_window, m_scene, Now());
        std::fflush(stdout);
    }

private:
    Clock::time_point m_start;
    double m_window = 0.0, m_scene = 0.0;
};

// With --timings, at the end of a run in the window: how long its frames took to make, against
// the 16.7 ms of a 60 Hz display.
void PrintFrameTimes(const FrameTimes& frames) {
    constexpr double kDisplayFrame = 1.0 / 60.0;
    std::printf("frame times: %ld frames, median %.1f ms, 99th percentile %.1f ms, longest %.1f ms, %ld over %.1f ms\n",
                frames.Frames(), frames.Percentile(0.5) * 1e3, frames.Percentile(0.99) * 1e3, frames.Longest() * 1e3,
                frames.Over(kDisplayFrame), kDisplayFrame * 1e3);
    std::fflush(stdout);
}

// --assets, else the copy installed beside the binary (either layout), else the build tree's.
std::filesystem::path GameAssets(const CommandLine& cl) {
    return FindAssets(cl.assets, AssetsCandidates(RunningExecutable(),
                                                  {{"bin", SG_INSTALLED_ASSETS}, {"games", SG_INSTALLED_GAMES_ASSETS}},
                                                  SG_DEFAULT_ASSETS));
}

// Notes a write that failed during play (the prefs store keeps such a change in memory and says
// so in a warning), for the bug report a run with --log leaves behind.
class WriteFailures : public LogSink {
public:
    void Write(LogLevel level, std::string_view text) override {
        if (level == LogLevel::Warning && text.find("kept in memory") != std::string_view::npos) seen = true;
    }
    bool seen = false;
};

// The run's recording: with --record, written to its file when the run ends, also when it ends in
// an error (then with a warning if it cannot be written, the error being the one to report). With
// --log alone (a bug report's run) it is kept in memory and written beside the log, as LOG.sgrun,
// only when the run ends in an error or met a failing write.
class RecordingFile {
public:
    RecordingFile(std::unique_ptr<RunRecorder> recorder, std::filesystem::path file, bool always,
                  std::shared_ptr<WriteFailures> failures)
        : m_recorder(std::move(recorder)), m_file(std::move(file)), m_always(always), m_failures(std::move(failures)) {
        if (m_recorder) WatchForCrashes(this);
    }
    ~RecordingFile() {
        if (s_crashing == this) WatchForCrashes(nullptr);
        // Ending in an error: an exception is on its way out of the run.
        if (!m_recorder || m_saved) return;
        try {
            Write();
        } catch (const std::exception& e) {
            Log::Warning(e.what());
        }
    }
    // The run ended as it should.
    void Save() {
        if (!m_recorder || m_saved) return;
        if (!m_always && !(m_failures && m_failures->seen)) {
            m_saved = true;
            return;
        }
        Write();
    }

private:
    // A crash (a fatal signal: a bad access, an abort, a bad instruction or arithmetic) writes the
    // recording on its way down, as an error does, then dies of the signal as it would have. This
    // is best effort: the writing allocates, which a crash inside the allocator could hang, so an
    // alarm ends a write that takes more than a few seconds.
    static void WatchForCrashes(RecordingFile* file) {
        s_crashing = file;
#ifndef __EMSCRIPTEN__
        for (int sig : kCrashSignals) std::signal(sig, file ? OnCrash : SIG_DFL);
#endif
    }
    static void OnCrash(int sig) {
        for (int s : kCrashSignals) std::signal(s, SIG_DFL);
        if (RecordingFile* file = s_crashing) {
            s_crashing = nullptr;
            ::alarm(5);
            if (file->m_recorder && !file->m_saved) {
                try {
                    file->Write();
                } catch (...) {
                }
            }
        }
        std::raise(sig);
    }
    static constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    static inline RecordingFile* s_crashing = nullptr;

    void Write() {
        m_saved = true;
        SaveRecording(m_recorder->Finish(), m_file);
        if (!m_always)
            std::fprintf(stderr, "stopgo: the run's recording is in %s: attach it to the bug report with the log\n",
                         m_file.string().c_str());
    }
    std::unique_ptr<RunRecorder> m_recorder;
    std::filesystem::path m_file;
    bool m_always;
    std::shared_ptr<WriteFailures> m_failures;
    bool m_saved = false;
};

int RunGame(const CommandLine& cl, StartTimings& timings) {
    if (cl.logFile) Log::AddSink(Log::FileSink(*cl.logFile));
    std::shared_ptr<WriteFailures> failures;
    if (cl.logFile && !cl.record) Log::AddSink(failures = std::make_shared<WriteFailures>());

    const std::filesystem::path assets = GameAssets(cl);
    auto library = SceneLibrary::Open(assets);

    const std::filesystem::path dataDir = ResolveDataDir(cl.dataDir);

    // The window comes first: the screen size must be known before the first scene lays out its
    // canvases, and the engine (holding the renderer's GL objects) must go before the window.
    // Both live on the heap: in a web browser they outlive this call (see Desktop::Run).
    struct Session {
        std::unique_ptr<Desktop> desktop;
        Engine engine;
    };
    auto session = std::make_unique<Session>();
    std::unique_ptr<Desktop>& desktop = session->desktop;
    // Every scene is checked before play, so a broken later level is refused now, not once the
    // levels before it are won; on a thread of its own while the window opens (the engine, made
    // above, has registered the engine's component types the check reads). Its verdict comes
    // first: a broken scene is reported even when the window cannot open either.
    // Completed here, before the check starts: a type is otherwise completed by its first lookup,
    // which would then write the registry on both threads at once.
    Registry::FinalizeAll();
    std::future<void> checked = StartAside([&library] { library->CheckAll(); });
    const auto scenesChecked = [&checked] {
        if (checked.valid()) checked.get();
    };
    bool noDisplay = false;
    // A window a player plays in opens where they left it; a screenshot's is always the same.
    const bool placed = !cl.headless && !cl.screenshot;
    const std::filesystem::path placementFile = dataDir / "window.json";
    if (!cl.headless || cl.screenshot) {
        WindowConfig config;
        config.hidden = cl.headless;  // a screenshot of a headless run is drawn offscreen
        config.vsync = !cl.screenshot;
        config.icon = assets / "sprites" / "icon_app.png";
        if (placed) config.placement = LoadWindowPlacement(placementFile);
        if (cl.windowWidth && cl.windowHeight) {
            // The size asked for, where the window was left (or centred).
            config.width = *cl.windowWidth;
            config.height = *cl.windowHeight;
            if (config.placement) {
                config.placement->width = config.width;
                config.placement->height = config.height;
                config.placement->fullScreen = false;
            }
        }
        std::string reason;
        try {
            desktop = Desktop::Open(config, assets, reason);
        } catch (...) {
            scenesChecked();
            throw;
        }
        if (!desktop && cl.screenshot && !config.hidden) {
            // No window to show: draw the shot offscreen instead.
            config.hidden = true;
            std::string offscreen;
            desktop = Desktop::Open(config, assets, offscreen);
            if (!desktop) reason += "; offscreen: " + offscreen;
        }
        if (!desktop) {
            scenesChecked();
            if (cl.screenshot) throw std::runtime_error("cannot draw a screenshot: " + reason);
            Log::Warning("no window (" + reason + "): running one headless level instead");
            noDisplay = true;
        }
    }
    scenesChecked();
    // The start scene, then the levels: a build without a level would wait on the loading page for
    // ever.
    if (library->SceneCount() < 2)
        throw std::runtime_error((assets / "scenes" / "build.json").string() +
                                 ": \"scenes\" lists no level after the start scene; the game needs at least one");
    // Made only once the scenes are known good: a broken build leaves no data folder behind.
    EnsureWritableDir(dataDir);
    timings.Window();

    Engine& engine = session->engine;
    engine.SetPrefs(PrefsStore::Open(dataDir / "prefs.sqlite3"));
    engine.SetAnalytics(std::make_unique<Analytics>(dataDir / std::string(Analytics::FileName)));
    if (cl.seed) Random::Seed(*cl.seed);
    if (desktop) desktop->Install(engine, /*realTime=*/!cl.screenshot);
    // Recorded from before the first scene loads: its real-time delays run on the recording's clock.
    std::unique_ptr<RunRecorder> recorder;
    // The page records every run, kept as its last run (app/PageRun.h).
    const bool pageRun = desktop && !cl.record && !cl.logFile && !cl.screenshot && PageKeepsLastRun();
    if (cl.record || cl.logFile || pageRun) {
        const uint64_t seed = cl.seed.value_or(Random::kDefaultSeed);
        Random::Seed(seed);
        recorder = std::make_unique<RunRecorder>(engine, RunHeaderFor(engine, *library, seed, desktop && !cl.screenshot));
        recorder->poseChecksum = RunnerPoseChecksum;
        // A bug report's recording is kept in memory all along: its first hour at 60 frames a second.
        if (!cl.record) recorder->Limit(60 * 60 * 60);
    }
    std::unique_ptr<RunRecorder> pageRecorder;
    if (pageRun) pageRecorder = std::move(recorder);
    RecordingFile recording(std::move(recorder), cl.record ? *cl.record : cl.logFile.value_or("") + ".sgrun", cl.record.has_value(),
                            failures);
    engine.drawDebugShapes = cl.debugDraw;
    engine.SetSceneLibrary(library);
    engine.LoadSceneNow(0);
    timings.FirstScene();
    if (pageRecorder) KeepLastRun(engine, std::move(pageRecorder), dataDir / kLastRunFile);

    // A player in the window races the ghost of their best run of each level (bots and shots
    // neither keep nor show one).
    if (desktop && !cl.bot && !cl.screenshot) AttachGhost(engine, dataDir / "ghosts");

    // A bot plays through the screens, in the window, headless or in a screenshot's frames; so
    // does the win bot for one level when a plain start found no display.
    Bot* bot = nullptr;
    if (cl.bot || noDisplay)
        bot = &Bot::Attach(engine, cl.bot.value_or(BotKind::Win), cl.levels.value_or(noDisplay ? 1 : 0), PrintOutcome);

    if (cl.screenshot) {
        if (cl.timings) desktop->onFirstFrame = [&timings] { timings.FirstFrame(); };
        std::string reason;
        if (!desktop->Screenshot(engine, ScreenshotFrames(cl), *cl.screenshot, reason, FrameSeconds(cl)))
            throw std::runtime_error("cannot save the screenshot '" + *cl.screenshot + "': " + reason);
        engine.Quit();
        recording.Save();
        return BotStatus(bot);
    }
    if (desktop) {
        if (cl.timings) desktop->onFirstFrame = [&timings] { timings.FirstFrame(); };
        if (desktop->Run(engine, cl.frames ? *cl.frames : -1, cl.simSeconds ? *cl.simSeconds : -1.0,
                         cl.frameSeconds.value_or(0.0)) == Desktop::RunEnd::InBackground) {
            session.release();  // the page's frames go on using it
            return 0;
        }
        if (cl.timings) PrintFrameTimes(desktop->Frames());
        if (placed && !desktop->Window().Hidden()) SaveWindowPlacement(placementFile, desktop->Window().Placement());
        engine.Quit();
        recording.Save();
        return BotStatus(bot);
    }
    std::function<void()> firstFrame;
    if (cl.timings) firstFrame = [&timings] { timings.FirstFrame(); };
    if (noDisplay) RunOneHeadlessLevel(engine, cl, firstFrame);
    else RunHeadless(engine, cl, -1, firstFrame);
    recording.Save();
    return BotStatus(bot);
}

// --replay: the recorded run again, headless or in a window, on a copy of its prefs in memory.
int RunReplay(const CommandLine& cl) {
    if (cl.logFile) Log::AddSink(Log::FileSink(*cl.logFile));
    const std::filesystem::path assets = GameAssets(cl);
    auto library = SceneLibrary::Open(assets);
    library->CheckAll();
    RunPlayer player(LoadRecording(*cl.replay, *library));
    const RunRecording& rec = player.Recording();

    struct Session {
        std::unique_ptr<Desktop> desktop;
        Engine engine;
    } session;
    Engine& engine = session.engine;
    std::unique_ptr<Desktop>& desktop = session.desktop;
    if (cl.window) {
        WindowConfig config;
        config.icon = assets / "sprites" / "icon_app.png";
        if (!rec.frames.empty()) {
            // The recorded screen, in window units.
            const RecordedFrame& first = rec.frames.front();
            config.width = std::max(1, static_cast<int>(std::lround(first.screenWidth / first.pixelsPerPoint)));
            config.height = std::max(1, static_cast<int>(std::lround(first.screenHeight / first.pixelsPerPoint)));
        }
        std::string reason;
        desktop = Desktop::Open(config, assets, reason);
        if (!desktop) throw std::runtime_error("cannot show the replay in a window: " + reason);
        desktop->Install(engine, /*realTime=*/true);
    }
    RestorePrefs(rec.header, engine);
    Random::Seed(rec.header.seed);
    player.Install(engine);
    player.poseChecksum = RunnerPoseChecksum;
    engine.SetSceneLibrary(library);
    engine.LoadSceneNow(0);
    OutcomeWatcher& watcher = OutcomeWatcher::Attach(engine, PrintOutcome);

    long framesLeft = cl.frames ? *cl.frames : -1;
    double secondsLeft = cl.simSeconds ? *cl.simSeconds : -1.0;
    double delta = 0.0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point due = Clock::now();
    while (framesLeft != 0 && !engine.QuitRequested() && player.Next(engine, delta)) {
        if (desktop) {
            // Another window's doings are not the recording's: the focus stays as recorded.
            desktop->Window().PumpEvents(engine, /*followFocus=*/false);
            if (desktop->Window().QuitReceived()) break;
        }
        engine.Frame(delta);
        if (desktop) {
            desktop->Window().Swap();
            due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delta));
            std::this_thread::sleep_until(due);
        }
        if (framesLeft > 0) --framesLeft;
        if (secondsLeft >= 0.0 && (secondsLeft -= delta) <= 1e-9) break;
    }
    if (player.FramesPlayed() == rec.frames.size()) player.CheckEnd();
    if (const std::string left = watcher.Unfinished(); !left.empty()) PrintOutcomeText(left);
    engine.Quit();
    if (cl.verify) {
        if (const auto& m = player.FirstMismatch()) {
            char line[200];
            std::snprintf(line, sizeof line, "frame %llu (%.3f s): the runner's pose is not the one the recording noted",
                          static_cast<unsigned long long>(m->frame), m->seconds);
            throw std::runtime_error(*cl.replay + ": " + line);
        }
    }
    return 0;
}

}  // namespace

int RunApp(int argc, char** argv) {
    StartTimings timings(StartTimings::Clock::now());
    CommandLine cl;
    try {
        cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "stopgo: %s (try stopgo --help)\n", e.message.c_str());
        return 2;
    }
    try {
        switch (cl.command) {
            case CommandLine::Command::Help: std::fputs(UsageText(), stdout); return 0;
            case CommandLine::Command::Version: std::puts(VersionText().c_str()); return 0;
            case CommandLine::Command::Prefs: return RunPrefs(cl);
            case CommandLine::Command::Play: return cl.replay ? RunReplay(cl) : RunGame(cl, timings);
        }
    } catch (const PrefsError& e) {
        std::fprintf(stderr, "stopgo: %s\n", e.what());
        if (e.kind() == PrefsError::Kind::Damaged && !cl.repair) {
            // The way out, with the folder it was found in, quoted for a shell where it needs it.
            std::string dataDir;
            if (cl.dataDir) {
                const bool plain = cl.dataDir->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                 "0123456789_./-+=:,@%") == std::string::npos;
                std::string quoted = "'";
                for (char c : *cl.dataDir) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
                dataDir = " --data-dir " + (plain ? *cl.dataDir : quoted + "'");
            }
            std::fprintf(stderr, "stopgo: to move it aside (nothing is deleted) and start a fresh store, run: "
                                 "stopgo prefs --repair%s\n", dataDir.c_str());
        }
        return 1;
    } catch (const std::exception& e) {
        // Bad scene data, an unreadable prefs store, a data directory that cannot be written.
        std::fprintf(stderr, "stopgo: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace StopGo
