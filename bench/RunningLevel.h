#pragma once
// The shipped first level running in a window, its crowd brought to a given size, started as the
// main menu's play button starts it and the runner held running: what the drawing benchmarks
// measure and the drawing tests look at. Header-only, shared by bench/ and tests/.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Services.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneData.h"
#include "engine/sdl/GlRenderer.h"
#include "engine/sdl/Window.h"
#include "game/contestants/Characters.h"
#include "game/contestants/CharactersManager.h"
#include "game/level/GameController.h"

namespace LevelRig {

using namespace Platform;

inline constexpr double kFrame = 1.0 / 60.0;
// Frames after the play click before the level counts as running: the main menu page turns off,
// then the play page on (half a second each), so that every later frame draws the same screen.
inline constexpr int kSettleFrames = 72;

// Brings the level's crowd to `count` contestants: template copies in the level's own columns,
// behind the authored rows, each added to the roster and numbered as the roster numbers the
// level's own (the runner is number 1). False with `error` when the template makes none.
inline bool GrowCrowd(Engine& engine, SceneLibrary& library, CharactersManager& roster, int count,
                      std::string& error) {
    const Template contestant = library.LoadTemplate("templates/contestant.json", engine);
    static constexpr float kColumns[] = {-4.3f, -3.4f, -2.5f, -1.6f, 1.6f, 2.5f, 3.4f, 4.3f};
    Transform& crowd = roster.transform();
    for (int i = static_cast<int>(roster.characters.size()); i < count; ++i) {
        const Vec3 at = crowd.Position() + Vec3(kColumns[i % 8], 0.f, -1.5f * static_cast<float>(i / 8));
        GameObject* copy = engine.Instantiate(contestant, at, Quat(1.f, 0.f, 0.f, 0.f), &crowd);
        Characters* c = copy ? copy->GetComponent<Characters>() : nullptr;
        if (!c) {
            error = "the contestant template makes no contestant";
            return false;
        }
        roster.characters.push_back(c);
        c->SetPlayerNumber(static_cast<int>(roster.characters.size()) + 1, &roster);
    }
    return true;
}

// The window, the engine drawing into it and the level running in that engine. The engine (which
// holds the renderer's GL objects) goes before the window and its GL context.
struct RunningLevel {
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<Engine> engine;
    GlRenderer* gl = nullptr;
    CharactersManager* roster = nullptr;

    ~RunningLevel() {
        engine.reset();
        window.reset();
    }

    // One frame as the window runs it: events, the engine's frame (drawing included), the swap.
    void Step() {
        window->PumpEvents(*engine);
        engine->Frame(kFrame);
        window->Swap();
    }
    int Running() const {
        int n = 0;
        for (Characters* c : roster->GetAllCharacters()) n += c->Active() ? 1 : 0;
        return n;
    }
};

struct Options {
    int contestants = 60;
    int width = 540, height = 960;
    // A hidden window understates what showing the frame costs (the present): shown, it is
    // measured as a player's window pays it.
    bool hidden = true;
    // What the engine draws with: the desktop renderer as it is, or wrapped (to time it).
    std::function<std::unique_ptr<RenderService>(std::unique_ptr<GlRenderer>)> install =
        [](std::unique_ptr<GlRenderer> gl) -> std::unique_ptr<RenderService> { return gl; };
};

// Opens a window (hidden unless asked otherwise, vsync off) and the level, brings the crowd to size, starts the level
// and lets it settle. False with `error` (a skip message) when any of that fails.
inline bool OpenRunningLevel(RunningLevel& rig, std::string& error, const Options& options = {}) {
    Log::Console(false);
    WindowConfig config;
    config.width = options.width;
    config.height = options.height;
    config.hidden = options.hidden;
    config.vsync = false;  // the swap must not wait for the display
    std::string reason;
    rig.window = SdlWindow::Open(config, reason);
    if (!rig.window) {
        error = "no display: " + reason;
        return false;
    }
    const std::filesystem::path assets = SG_ASSETS;
    std::unique_ptr<GlRenderer> gl = GlRenderer::Create(assets, reason);
    if (!gl) {
        error = "no OpenGL renderer: " + reason;
        return false;
    }
    rig.gl = gl.get();

    // Headless services otherwise: the scripted pointer holds the runner, the wall clock is
    // simulated, audio is silent; prefs are in memory, so the game opens on the first level.
    rig.engine = std::make_unique<Engine>();
    Engine& engine = *rig.engine;
    engine.InstallRenderer(options.install(std::move(gl)));
    std::shared_ptr<SceneLibrary> library;
    try {
        library = SceneLibrary::Open(assets);
        engine.SetSceneLibrary(library);
        engine.LoadSceneNow(0);
    } catch (const std::exception& e) {
        error = std::string("cannot load the shipped scenes: ") + e.what();
        return false;
    }

    // The start scene loads the level behind its loading page; then the page comes down.
    for (int i = 0; i < 1200 && !(GameController::instance && engine.ActiveScene().name == "Level1"); ++i)
        rig.Step();
    if (!GameController::instance || engine.ActiveScene().name != "Level1") {
        error = "Level1 did not load from the start scene";
        return false;
    }
    for (int i = 0; i < 180; ++i) rig.Step();

    rig.roster = GameController::instance->charactersManager.Get();
    if (!rig.roster) {
        error = "Level1 has no roster";
        return false;
    }
    if (!GrowCrowd(engine, *library, *rig.roster, options.contestants, error)) return false;

    // Play, as the main menu's button does, and hold the runner running.
    GameController::instance->StartTheGame();
    ScriptedPointer::Of(engine)->Press({options.width * 0.5f, options.height * 0.5f});
    for (int i = 0; i < kSettleFrames; ++i) rig.Step();
    const int size = static_cast<int>(rig.roster->characters.size());
    if (size != options.contestants || rig.Running() != options.contestants) {
        error = "the crowd is not running: " + std::to_string(rig.Running()) + " of " + std::to_string(size);
        return false;
    }
    return true;
}

}  // namespace LevelRig
