// Reloads of a level in the shipped game, driven the way the desktop window drives it: SDL mouse
// events through the window's own pointer translation (a mouse that hovers, a move and a press in
// the frame they arrive in, as when the pointer goes somewhere and is pressed at once), and frames of
// the lengths a window on a software renderer measures (22 to 37 per second), through the real
// frame loop and physics. Every load must start clean: after the first load and after every RETRY,
// CONTINUE or replay the runner and the camera stand where the scene data puts them, and a press
// that does not drag runs the runner straight down the course.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/render/Rendering.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/Scenes.h"
#include "engine/sdl/Window.h"
#include "engine/store/Analytics.h"
#include "engine/store/Prefs.h"
#include "engine/ui/UI.h"
#include "game/framework/menu/PageController.h"
#include "game/level/GameController.h"
#include "game/player/PlayerControlle.h"
#include "game/player/PlayerMovment.h"

using namespace Platform;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;

namespace {

// Frame lengths as a window measures them, in turn.
constexpr double kWindowFrames[] = {0.034, 0.029, 0.041, 0.036, 0.031, 0.045, 0.027};
// Where the shipped levels put the runner and the camera.
const Vec3 kRunnerAt{0.f, 0.f, 0.f};
const Vec3 kCameraAt{0.f, 9.f, -11.f};
const Vec3 kCameraAngles{30.f, 0.f, 0.f};
// Where the player holds to run: over the course right of the middle, clear of every control and
// away from the buttons the mouse comes from.
const Vec2 kRunPoint{400.f, 480.f};

struct Pose {
    Vec3 runner, runnerAngles, camera, cameraAngles;
};

// Degrees wrapped into (-180, 180], so that 359.9 reads as -0.1.
Vec3 Signed(Vec3 e) {
    for (int i = 0; i < 3; ++i) e[i] = e[i] > 180.f ? e[i] - 360.f : e[i];
    return e;
}

void ExpectNear(const Vec3& got, const Vec3& want, float tol, const std::string& what) {
    EXPECT_LT(glm::length(got - want), tol) << what << ": (" << got.x << ", " << got.y << ", " << got.z
                                            << ") instead of (" << want.x << ", " << want.y << ", " << want.z << ")";
}

class WindowReload : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("sg-reload-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Random::Seed(5);
        engine.SetPrefs(PrefsStore::Open(dir / "prefs.sqlite3"));
        engine.SetAnalytics(std::make_unique<Analytics>(dir / Analytics::FileName));
        engine.SetSceneLibrary(SceneLibrary::Open(SG_ASSETS));
        InputSystem::Of(engine)->SetSource(window.Source());
        engine.sceneLoaded.Add([this](Scene) { loadedAt = engine.Time().unscaledTime, ++loads; });
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // ---- the window's pointer ---------------------------------------------------------------------
    // SDL events in window coordinates (y down), turned into the pointer by the window's own code.
    void Send(Uint32 type, Vec2 screen) {
        SDL_Event e{};
        e.type = type;
        const int x = static_cast<int>(screen.x), y = Screen::Height() - static_cast<int>(screen.y);
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        pending.push_back(e);
    }
    void MoveTo(Vec2 p) { Send(SDL_MOUSEMOTION, mouse = p); }
    void Press() { Send(SDL_MOUSEBUTTONDOWN, mouse); }
    void Release() { Send(SDL_MOUSEBUTTONUP, mouse); }

    // One frame as the desktop loop runs it: the window's events of this pass, then the frame.
    double Frame() {
        const Vec2 size(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
        for (const SDL_Event& e : pending) window.OnEvent(e, size, size);
        pending.clear();
        const double dt = kWindowFrames[frame++ % std::size(kWindowFrames)];
        engine.Frame(dt);
        return dt;
    }
    template <class F>
    bool RunUntil(F done, double seconds, const std::string& what) {
        for (const double end = engine.Time().unscaledTime + seconds; engine.Time().unscaledTime < end;) {
            Frame();
            if (done()) return true;
        }
        ADD_FAILURE() << what << ": not reached within " << seconds << " s";
        return false;
    }
    void RunFor(double seconds) {
        for (const double end = engine.Time().unscaledTime + seconds; engine.Time().unscaledTime < end;) Frame();
    }

    GameObject* Obj(const std::string& path) {
        const size_t slash = path.find('/');
        GameObject* root = engine.Find(path.substr(0, slash));
        Transform* t = root && slash != std::string::npos ? root->transform().Find(path.substr(slash + 1)) : nullptr;
        return t ? &t->gameObject() : root;
    }
    // A click as a person makes it: to the control, a moment later down, a moment later up.
    void Click(const std::string& path) {
        GameObject* o = Obj(path);
        ASSERT_TRUE(o && o->ActiveInHierarchy()) << path << " is not on screen";
        MoveTo(o->GetComponent<RectTransform>()->ScreenRect().Center());
        Frame();
        Press();
        Frame();
        Frame();
        Release();
        Frame();
    }
    // Clicks a control that loads a scene, and runs until the scene has loaded.
    void ReloadThrough(const std::string& path, const std::string& load) {
        const int before = loads;
        Click(path);
        RunUntil([&] { return loads > before; }, 2, load + ": the scene load");
    }
    bool On(PageType t) { return PageController::instance->PageIsOn(t); }
    void AwaitMainMenu() {
        RunUntil([&] { return On(PageType::MainMenuPage) && !On(PageType::Loading); }, 3, "the main menu");
    }
    PlayerControlle& Runner() { return *GameController::instance->player; }

    Pose Sample() {
        const Transform& r = Runner().transform();
        const Transform& c = Camera::Main()->transform();
        return {r.Position(), Signed(r.EulerAngles()), c.Position(), Signed(c.EulerAngles())};
    }
    // A second after the scene has loaded, nothing touched: everything where the scene data has it,
    // and where the first load had it.
    void ExpectStandingClean(const std::string& load) {
        RunFor(loadedAt + 1.0 - engine.Time().unscaledTime);
        const Pose p = Sample();
        ExpectNear(p.runner, kRunnerAt, 0.02f, load + ": runner");
        ExpectNear(p.runnerAngles, Vec3(0.f), 0.05f, load + ": runner's heading");
        ExpectNear(p.camera, kCameraAt, 0.02f, load + ": camera");
        ExpectNear(p.cameraAngles, kCameraAngles, 0.05f, load + ": camera's angles");
        if (!first) first = p;
        ExpectNear(p.runner, first->runner, 0.02f, load + ": runner against the first load");
        ExpectNear(p.camera, first->camera, 0.02f, load + ": camera against the first load");
    }
    // Moves to the middle of the screen and presses in the same frame; holding without a drag runs
    // straight ahead: no turn in any frame, no sideways step, the whole run along the course.
    void PressAndRunStraight(const std::string& load, double seconds) {
        MoveTo(kRunPoint);
        Press();
        double held = 0.0;
        float turned = 0.f;
        for (const double end = engine.Time().unscaledTime + seconds; engine.Time().unscaledTime < end;) {
            held += Frame();
            turned = std::max(turned, std::abs(Signed(Runner().transform().EulerAngles()).y));
        }
        EXPECT_LT(turned, 0.01f) << load << ": the runner turned while held without a drag";
        const Vec3 at = Runner().transform().Position();
        const float speed = Runner().playerMovement->movingSpeed;
        EXPECT_NEAR(at.x, kRunnerAt.x, 0.005f) << load << ": sideways step";
        EXPECT_NEAR(at.z, kRunnerAt.z + speed * static_cast<float>(held), 0.03f) << load << ": run of " << held << " s";
    }

    Engine engine;
    SdlPointer window;
    std::vector<SDL_Event> pending;
    Vec2 mouse{0.f};
    size_t frame = 0;
    int loads = 0;
    double loadedAt = 0.0;
    std::optional<Pose> first;
    std::filesystem::path dir;
};

// Three rounds of the three reloads: the play overlay's replay, RETRY after running through red,
// CONTINUE after a skipped win. Each load is checked standing and once the runner has been held.
TEST_F(WindowReload, EveryReloadStartsWhereTheFirstLoadStarted) {
    engine.LoadSceneNow(0);
    ASSERT_TRUE(RunUntil([&] { return loads == 2; }, 2, "the first level"));
    ExpectStandingClean("first load");
    AwaitMainMenu();
    Click("Menu/MainMenu/PlayButton");
    PressAndRunStraight("first load", 0.5);

    for (int round = 1; round <= 3; ++round) {
        const std::string n = " " + std::to_string(round);
        // Replay: the same level at once, started as the menu's play starts it.
        Release();
        ReloadThrough("Menu/Play/ReplayButton", "replay" + n);
        ASSERT_TRUE(RunUntil([&] { return Runner().Active(); }, 1, "replay" + n + ": the level running"));
        EXPECT_TRUE(On(PageType::PlayPage));
        ExpectStandingClean("replay" + n);
        PressAndRunStraight("replay" + n, 0.5);

        // Retry: held through red until caught, then the same level behind the loading page.
        ASSERT_TRUE(RunUntil([&] { return On(PageType::LosePage); }, 15, "lose page" + n));
        Release();
        RunFor(1.0);
        ReloadThrough("Menu/Lose/RetryButton", "retry" + n);
        ExpectStandingClean("retry" + n);
        AwaitMainMenu();
        Click("Menu/MainMenu/PlayButton");
        PressAndRunStraight("retry" + n, 0.5);

        // Continue: skipped to a win, then the next level behind the loading page.
        Release();
        Click("Menu/Play/SkipButton");
        ASSERT_TRUE(RunUntil([&] { return On(PageType::WiningPage); }, 4, "win page" + n));
        ReloadThrough("Menu/Win/ContinueButton", "continue" + n);
        ExpectStandingClean("continue" + n);
        AwaitMainMenu();
        Click("Menu/MainMenu/PlayButton");
        PressAndRunStraight("continue" + n, 0.5);
    }
    EXPECT_EQ(loads, 11);
}

}  // namespace
