// The session controller through the real frame loop: at start-up it loads the stored level behind
// the loading page (the page coming down 2000 ms after the load), notes the session's start time,
// survives every later load together with the scene and page controllers while copies in later
// scenes remove themselves, and keeps an average frame rate that freezes once focus has been lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/Scenes.h"
#include "engine/store/Prefs.h"
#include "game/framework/menu/Page.h"
#include "game/framework/menu/PageController.h"
#include "game/framework/scene/SceneController.h"
#include "game/framework/session/SessionController.h"

using namespace Platform;
using KestrelCore::Menu::Page;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;
using KestrelCore::Scene::SceneController;
using KestrelCore::Session::SessionController;
namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int64_t kStartUtc = 1700000123;

// Scene 0: the framework root with the page controller and its Loading page, the scene controller
// (unless left out) and the session. Levels 1 to 4 hold a marker each; level 2 also carries a
// second framework root of its own, as a level authored with its own controllers would.
std::string MainScene(bool sceneController) {
    std::string comps =
        R"({"type":"PageController","fields":{"entryPage":"None","pages":["Framework/Loading"]}},)";
    if (sceneController) comps += R"({"type":"SceneController","fields":{"debug":true}},)";
    comps += R"({"type":"SessionController"})";
    return R"({"objects":[{"name":"Framework","components":[)" + comps +
           R"(],"children":[{"name":"Loading","active":false,"components":[{"type":"Page","fields":{"type":"Loading"}}]}]}]})";
}

std::string Level(int n) {
    std::string objects = R"({"name":"Marker)" + std::to_string(n) + R"("})";
    if (n == 2)
        objects += R"(,{"name":"Framework2","components":[{"type":"PageController"},{"type":"SceneController"},{"type":"SessionController"}]})";
    return R"({"objects":[)" + objects + "]}";
}

class SessionControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
        engine.utcNow = [this] { return utc; };
    }

    void Open(bool sceneController = true) {
        std::map<std::string, std::string> files = {
            {"scenes/build.json", R"({"scenes":["Main","Level1","Level2","Level3","Level4"]})"},
            {"scenes/Main.json", MainScene(sceneController)},
        };
        for (int n = 1; n <= 4; ++n) files["scenes/Level" + std::to_string(n) + ".json"] = Level(n);
        engine.SetSceneLibrary(SceneLibrary::FromFiles(files));
        engine.LoadSceneNow(0);
    }
    void Frames(int n, double dt = kFrame) {
        for (int i = 0; i < n; ++i) engine.Frame(dt);
    }
    SessionController& session() { return *SessionController::instance; }
    Page& loading() { return *PageController::instance->pages.at(0); }
    bool LoadingUp() { return loading().gameObject().ActiveSelf(); }
    int ActiveIndex() const { return engine.ActiveScene().buildIndex; }

    Engine engine;
    LogCapture log;
    int64_t utc = kStartUtc;
};

// What is stored under "nextLevel" from an earlier run (nothing: the first run) and the level that
// start-up loads.
class SessionStartTest : public SessionControllerTest,
                         public ::testing::WithParamInterface<std::pair<std::optional<int>, int>> {};

TEST_P(SessionStartTest, LoadsTheStoredLevelBehindTheLoadingPage) {
    const auto [stored, expected] = GetParam();
    // The level is read from the store on disk, as a later run finds it.
    std::string pattern = (fs::temp_directory_path() / "sg_session_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    if (stored) PrefsStore::Open(dir / "prefs.sqlite3")->SetInt("nextLevel", *stored);
    engine.SetPrefs(PrefsStore::Open(dir / "prefs.sqlite3"));

    Open();
    EXPECT_FALSE(SessionController::instance) << "it registers before its first frame, not at creation";
    EXPECT_FALSE(log->Contains("Loaded"));
    engine.Frame(kFrame);
    // The load was started before the first frame and performed at its end; the page is up.
    EXPECT_EQ(ActiveIndex(), expected);
    EXPECT_EQ(log->Count("Loaded"), 1);
    EXPECT_TRUE(loading().isOn());
    EXPECT_EQ(session().sessionStartTime(), kStartUtc);

    Frames(119);
    EXPECT_TRUE(LoadingUp());
    engine.Frame(kFrame);
    EXPECT_FALSE(LoadingUp()) << "down 2000 ms after the level loaded";
    EXPECT_TRUE(log->lines.size() == 1) << "only \"Loaded\"; first line: " << log->lines.front().text;
    engine.SetPrefs(PrefsStore::InMemory());
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Stored, SessionStartTest,
                         ::testing::Values(std::pair<std::optional<int>, int>{std::nullopt, 1},
                                           std::pair<std::optional<int>, int>{4, 4},
                                           std::pair<std::optional<int>, int>{3, 3}),
                         [](const auto& test) {
                             return test.param.first ? "Level" + std::to_string(*test.param.first) : std::string("Nothing");
                         });

TEST_F(SessionControllerTest, WithoutASceneControllerNothingIsLoadedOrWritten) {
    Open(false);
    Frames(5);
    EXPECT_EQ(ActiveIndex(), 0);
    EXPECT_FALSE(LoadingUp());
    EXPECT_TRUE(log->lines.empty());
    EXPECT_EQ(session().sessionStartTime(), kStartUtc);
    EXPECT_EQ(session().scene(), nullptr);
}

TEST_F(SessionControllerTest, TheFrameworkSurvivesEveryLoadAndLaterCopiesRemoveThemselves) {
    Open();
    engine.Frame(kFrame);
    ASSERT_EQ(ActiveIndex(), 1);
    const Ref<SessionController> first = SessionController::instance;
    const Ref<SceneController> scene = SceneController::instance;
    const Ref<PageController> pages = PageController::instance;
    const ObjRef framework(engine.Find("Framework"));
    EXPECT_EQ(session().scene(), scene.Get());
    Frames(120);
    utc = kStartUtc + 500;  // a copy starting a session of its own would take this time

    for (int index : {2, 3, 2, 4}) {
        SceneController::instance->Load(index, PageType::Loading);
        engine.Frame(kFrame);
        ASSERT_EQ(ActiveIndex(), index);
        Frames(2);  // the copies' first frames and their deferred destruction
        EXPECT_EQ(SessionController::instance, first);
        EXPECT_EQ(SceneController::instance, scene);
        EXPECT_EQ(PageController::instance, pages);
        EXPECT_TRUE(framework);
        EXPECT_EQ(engine.Find("Framework2"), nullptr);
        EXPECT_EQ(engine.FindObjectsOfType<SessionController>().size(), 1u);
        EXPECT_EQ(engine.FindObjectsOfType<SceneController>().size(), 1u);
        EXPECT_EQ(engine.FindObjectsOfType<PageController>().size(), 1u);
        Frames(120);
        EXPECT_FALSE(LoadingUp());
        EXPECT_EQ(ActiveIndex(), index) << "a copy started no load of its own";
    }
    EXPECT_EQ(session().sessionStartTime(), kStartUtc);
    EXPECT_EQ(log->Count("Loaded"), 1);
    EXPECT_NEAR(session().fps(), 60.f, 1e-3f);
}

TEST_F(SessionControllerTest, FrameRateIsTheRunsAverageAndFreezesOnceFocusIsLost) {
    Open();
    Frames(30, 1.0 / 60);
    Frames(30, 1.0 / 30);
    // 60 frames over 1.5 s: the average, where the last frames alone run at 30.
    EXPECT_NEAR(session().fps(), 40.f, 1e-3f);

    engine.SetFocus(false);
    Frames(30, 1.0 / 60);
    EXPECT_NEAR(session().fps(), 40.f, 1e-3f);
    engine.SetFocus(true);
    Frames(30, 1.0 / 60);
    EXPECT_NEAR(session().fps(), 40.f, 1e-3f) << "regaining focus does not resume the measure";

    session().UnPause();
    engine.Frame(1.0 / 60);
    EXPECT_NEAR(session().fps(), 121.0 / (2.5 + 1.0 / 60), 1e-3);
}

}  // namespace
