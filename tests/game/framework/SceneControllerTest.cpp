// The scene controller through the real frame loop: loads by build index and by type, with and
// without the loading page (switching at once or animated), the loading page held for 2000 ms of
// real time after the load whatever the game's time scale, every refusal and warning text with
// `debug` on and off, and one controller surviving every load while later copies remove themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/Scenes.h"
#include "game/framework/menu/Page.h"
#include "game/framework/menu/PageController.h"
#include "game/framework/scene/SceneController.h"

using namespace Platform;
using KestrelCore::Menu::Page;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;
using KestrelCore::Scene::SceneController;
using KestrelCore::Scene::SceneType;

namespace {

constexpr double kFrame = 1.0 / 60.0;
const std::string kPrefix = "[Scene Controller]: ";

std::string ReadFixture(const std::string& rel) {
    std::ifstream in(std::string(SG_TEST_ASSETS) + "/level/" + rel);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SceneSetup {
    bool debug = true;
    bool pageController = true;
    bool animatedLoading = false;
};

// Scene 0 ("MainMenu"): one root holding the page controller with its Loading page and the scene
// controller. Scenes 1 to 3 ("Level1", "Level2", "Game") hold one marker object each; "Level2"
// also carries a second framework root, as a level authored with its own controller would.
std::string MainScene(const SceneSetup& s) {
    const std::string dbg = s.debug ? "true" : "false";
    std::string comps;
    if (s.pageController)
        comps += R"({"type":"PageController","fields":{"debug":false,"entryPage":"None","pages":["Framework/Loading"]}},)";
    comps += R"({"type":"SceneController","fields":{"debug":)" + dbg + "}}";
    std::string loadingComps;
    if (s.animatedLoading)
        loadingComps += R"({"type":"Animator","fields":{"controller":"animation/page.controller.json"}},)";
    loadingComps += R"({"type":"Page","fields":{"type":"Loading","useAnimation":)" +
                    std::string(s.animatedLoading ? "true" : "false") + "}}";
    return R"({"objects":[{"name":"Framework","components":[)" + comps +
           R"(],"children":[{"name":"Loading","active":false,"components":[)" + loadingComps + "]}]}]}";
}

std::string Marker(const std::string& name) { return R"({"objects":[{"name":")" + name + R"("}]})"; }

class SceneControllerTest : public ::testing::Test {
public:
    bool LoadingUp() { return loading()->gameObject().ActiveSelf(); }

protected:
    void SetUp() override {
        Log::Console(false);
    }

    void Open(const SceneSetup& s = {}) {
        engine.SetSceneLibrary(SceneLibrary::FromFiles({
            {"scenes/build.json", R"({"scenes":["MainMenu","Level1","Level2","Game"]})"},
            {"scenes/MainMenu.json", MainScene(s)},
            {"scenes/Level1.json", Marker("Marker1")},
            {"scenes/Level2.json",
             R"({"objects":[{"name":"Marker2"},{"name":"Framework2","components":[{"type":"SceneController","fields":{"debug":true}}]}]})"},
            {"scenes/Game.json", Marker("MarkerGame")},
            {"animation/page.controller.json", ReadFixture("animation/page.controller.json")},
            {"animation/page_on.clip.json", ReadFixture("animation/page_on.clip.json")},
            {"animation/page_off.clip.json", ReadFixture("animation/page_off.clip.json")},
        }));
        engine.LoadSceneNow(0);
        engine.Frame(kFrame);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kFrame);
    }
    template <class F>
    int FramesUntil(F done, int limit = 600) {
        int n = 0;
        while (!done() && n < limit) {
            engine.Frame(kFrame);
            ++n;
        }
        return n;
    }
    SceneController& sc() { return *SceneController::instance; }
    Page* loading() { return PageController::instance ? PageController::instance->pages.at(0).Get() : nullptr; }
    int ActiveIndex() const { return engine.ActiveScene().buildIndex; }
    std::vector<std::string> ControllerLines() const {
        std::vector<std::string> out;
        for (auto& l : log->lines)
            if (l.text.rfind(kPrefix, 0) == 0) {
                EXPECT_EQ(l.level, LogLevel::Warning) << l.text;
                out.push_back(l.text.substr(kPrefix.size()));
            }
        return out;
    }

    Engine engine;
    LogCapture log;
};

TEST_F(SceneControllerTest, LoadByIndexWithoutLoadingPageIsIssuedAtOnceAndAlwaysAccepted) {
    Open();
    sc().Load(2);
    EXPECT_EQ(ActiveIndex(), 0);
    engine.Frame(kFrame);
    EXPECT_EQ(ActiveIndex(), 2);
    EXPECT_FALSE(loading()->gameObject().ActiveSelf()) << "no loading page was asked for";

    // The loading flag is already clear: a load by type goes ahead in the very next frame.
    sc().Load(SceneType::Game);
    engine.Frame(kFrame);
    EXPECT_EQ(engine.ActiveScene().name, "Game");

    // A load by index of the active scene reloads it, and it is never refused while another load
    // by index is under way (the newest index wins).
    GameObject* before = engine.Find("MarkerGame");
    ASSERT_NE(before, nullptr);
    ObjRef oldMarker(before);
    sc().Load(3, PageType::Loading, true);
    engine.Frame(kFrame);
    EXPECT_EQ(ActiveIndex(), 3);
    EXPECT_FALSE(oldMarker) << "the scene was loaded again, not kept";
    EXPECT_NE(engine.Find("MarkerGame"), nullptr);
    sc().Load(1, PageType::Loading);
    sc().Load(2, PageType::Loading);
    engine.Frame(kFrame);
    EXPECT_EQ(ActiveIndex(), 2);
    EXPECT_TRUE(ControllerLines().empty());
}

// The loading page comes down 2000 ms of wall-clock time after the scene-loaded report, measured
// outside the game's time: a slowed or stopped game takes it down after the same number of frames.
class SceneControllerHoldTest : public SceneControllerTest, public ::testing::WithParamInterface<float> {};

TEST_P(SceneControllerHoldTest, LoadingPageIsTakenDown2000msAfterTheLoad) {
    Open();
    engine.Time().timeScale = GetParam();
    sc().Load(1, PageType::Loading);
    // A page that switches at once is on within the call, and so the engine load is issued too.
    EXPECT_TRUE(LoadingUp());
    EXPECT_TRUE(loading()->isOn());
    engine.Frame(kFrame);
    ASSERT_EQ(ActiveIndex(), 1);

    Frames(119);
    EXPECT_TRUE(LoadingUp()) << "still within the 2000 ms";
    // Still loading: a load by type is refused, naming no target since this was a load by index.
    sc().Load(SceneType::Game);
    engine.Frame(kFrame);
    EXPECT_FALSE(LoadingUp());
    EXPECT_FALSE(loading()->isOn());
    EXPECT_EQ(ControllerLines(),
              std::vector<std::string>{"Unable to load scene [Game]. Another scene [None] is already loading."});

    // Idle again: the same load by type now goes ahead.
    sc().Load(SceneType::Game);
    engine.Frame(kFrame);
    EXPECT_EQ(engine.ActiveScene().name, "Game");
}

INSTANTIATE_TEST_SUITE_P(TimeScale, SceneControllerHoldTest, ::testing::Values(1.f, 0.25f, 0.f),
                         [](const auto& test) { return "x" + std::to_string(int(test.param * 100)); });

TEST_F(SceneControllerTest, AnAnimatedLoadingPageHoldsTheLoadBackUntilItIsFullyOn) {
    Open({.animatedLoading = true});
    sc().Load(1, PageType::Loading);
    EXPECT_TRUE(LoadingUp());
    EXPECT_FALSE(loading()->isOn()) << "its \"On\" state has not played through yet";
    const int frames = FramesUntil([&] { return ActiveIndex() == 1; });
    // The "On" clip lasts 0.5 s; the load is issued the frame the page reports on and performed at
    // the end of that frame.
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 34);
    EXPECT_TRUE(loading()->isOn());

    // 2000 ms after the load the page starts its exit, and is off once "Off" has played through.
    Frames(119);
    EXPECT_EQ(loading()->targetState(), std::optional<std::string>("None"));
    engine.Frame(kFrame);
    EXPECT_EQ(loading()->targetState(), std::optional<std::string>("Off"));
    EXPECT_TRUE(loading()->isOn()) << "still leaving";
    const int exit = FramesUntil([&] { return !LoadingUp(); });
    EXPECT_GE(exit, 28);
    EXPECT_LE(exit, 34);
    EXPECT_FALSE(loading()->isOn());
}

TEST_F(SceneControllerTest, LoadByTypeCallsBackWithTheLoadedTypeAndRefusesTheActiveScene) {
    Open();
    std::vector<SceneType> heard;
    sc().Load(SceneType::Game, [&](SceneType t) { heard.push_back(t); }, false, PageType::Loading);
    EXPECT_TRUE(LoadingUp());
    engine.Frame(kFrame);
    EXPECT_EQ(engine.ActiveScene().name, "Game");
    EXPECT_EQ(heard, std::vector<SceneType>{SceneType::Game});
    Frames(120);
    EXPECT_FALSE(LoadingUp());

    // The active scene again: refused without `_reload`, loaded again with it. The callback is kept
    // after use but a new load by type replaces it.
    ObjRef marker(engine.Find("MarkerGame"));
    sc().Load(SceneType::Game);
    engine.Frame(kFrame);
    EXPECT_TRUE(marker);
    sc().Load(SceneType::Game, nullptr, true);
    engine.Frame(kFrame);
    EXPECT_FALSE(marker);
    EXPECT_EQ(heard.size(), 1u);

    // "MainMenu" is the scene of the menu type.
    sc().Load(SceneType::Menu, [&](SceneType t) { heard.push_back(t); });
    engine.Frame(kFrame);
    EXPECT_EQ(ActiveIndex(), 0);
    EXPECT_EQ(heard, (std::vector<SceneType>{SceneType::Game, SceneType::Menu}));
    EXPECT_EQ(ControllerLines(), std::vector<std::string>{"You are trying to load a scene [Game] which is already active."});
}

// Every refusal and warning, each with the outcome that the game relies on; with `debug` off the
// outcome is the same and the controller writes nothing at all.
struct RefusalCase {
    std::string name;
    SceneSetup setup;
    std::function<void(SceneControllerTest&, SceneController&, Engine&)> run;
    std::vector<std::string> lines;
    int sceneAfter;
};

class SceneControllerRefusalTest : public SceneControllerTest,
                                   public ::testing::WithParamInterface<std::tuple<int, bool>> {
public:
    static std::vector<RefusalCase> Cases();
};

std::vector<RefusalCase> SceneControllerRefusalTest::Cases() {
    auto frames = [](Engine& e, int n) {
        for (int i = 0; i < n; ++i) e.Frame(kFrame);
    };
    return {
        {"NoPageController", {.pageController = false},
         [=](SceneControllerTest&, SceneController& sc, Engine& e) {
             sc.Load(1, PageType::Loading);
             sc.Load(SceneType::Game, nullptr, false, PageType::Loading);
             frames(e, 3);
         },
         {"You are trying to access the PageController, but no instance was found.",
          "You are trying to access the PageController, but no instance was found."},
         0},
        {"AlreadyActive", {},
         [=](SceneControllerTest&, SceneController& sc, Engine& e) {
             sc.Load(SceneType::Menu);
             frames(e, 3);
         },
         {"You are trying to load a scene [Menu] which is already active."}, 0},
        {"NoneHasNoScene", {},
         [=](SceneControllerTest&, SceneController& sc, Engine& e) {
             sc.Load(SceneType::None, nullptr, true, PageType::Loading);
             frames(e, 3);
         },
         {"Scene [None] does not contain a string for a valid scene.",
          "The scene you are trying to load [None] is not valid."},
         0},
        {"AnotherLoadUnderWay", {},
         [=](SceneControllerTest&, SceneController& sc, Engine& e) {
             sc.Load(SceneType::Game, nullptr, false, PageType::Loading);
             sc.Load(SceneType::Menu, nullptr, true);
             frames(e, 60);
             sc.Load(SceneType::Menu);  // still holding the loading page
             frames(e, 3);
         },
         {"Unable to load scene [Menu]. Another scene [Game] is already loading.",
          "Unable to load scene [Menu]. Another scene [Game] is already loading."},
         3},
        {"LoadedSceneHasNoType", {},
         [=](SceneControllerTest& t, SceneController& sc, Engine& e) {
             // Something else has the engine load another scene in the same frame: the load by type
             // is never finished off and its loading page stays up ...
             bool called = false;
             sc.Load(SceneType::Game, [&](SceneType) { called = true; }, false, PageType::Loading);
             SceneManager::LoadScene(1);
             frames(e, 200);
             EXPECT_FALSE(called);
             EXPECT_TRUE(t.LoadingUp());
             sc.Load(SceneType::Menu);
             frames(e, 2);
             // ... until a load by index completes.
             sc.Load(1, PageType::Loading);
             frames(e, 121);
             EXPECT_FALSE(t.LoadingUp());
             sc.Load(SceneType::Menu);
             frames(e, 1);
             EXPECT_EQ(e.ActiveScene().buildIndex, 0);
             sc.Load(1);
             frames(e, 1);
         },
         {"Scene [Level1] does not contain a type for a valid scene.",
          "Unable to load scene [Menu]. Another scene [Game] is already loading."},
         1},
        {"CallbackRaises", {},
         [=](SceneControllerTest& t, SceneController& sc, Engine& e) {
             sc.Load(SceneType::Game, [](SceneType) { throw std::runtime_error("boom"); }, false,
                     PageType::Loading);
             frames(e, 120);
             EXPECT_TRUE(t.LoadingUp());
             frames(e, 1);
             EXPECT_FALSE(t.LoadingUp()) << "the page still comes down";
         },
         {"Unable to respond with sceneLoadDelegate after scene [Game] loaded."}, 3},
        {"UnregisteredLoadingPage", {},
         [=](SceneControllerTest&, SceneController& sc, Engine& e) {
             // The page controller reports it (its own lines); the load waits for ever.
             sc.Load(1, PageType::LosePage);
             frames(e, 30);
         },
         {}, 0},
    };
}

TEST_P(SceneControllerRefusalTest, WritesItsLinesOnlyWithDebugAndRefusesEitherWay) {
    const auto [index, debug] = GetParam();
    const RefusalCase c = Cases()[index];
    SceneSetup setup = c.setup;
    setup.debug = debug;
    Open(setup);
    c.run(*this, sc(), engine);
    EXPECT_EQ(ActiveIndex(), c.sceneAfter);
    EXPECT_EQ(ControllerLines(), debug ? c.lines : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneControllerRefusalTest,
                         ::testing::Combine(::testing::Range(0, 7), ::testing::Bool()), [](const auto& test) {
                             return SceneControllerRefusalTest::Cases()[std::get<0>(test.param)].name +
                                    (std::get<1>(test.param) ? "_DebugOn" : "_DebugOff");
                         });

TEST_F(SceneControllerTest, OneControllerSurvivesEveryLoadAndLaterCopiesRemoveThemselves) {
    Open();
    const Ref<SceneController> first = SceneController::instance;
    const ObjRef framework(engine.Find("Framework"));
    const Ref<Page> page(loading());

    for (int index : {2, 1, 2, 3}) {
        sc().Load(index, PageType::Loading);
        engine.Frame(kFrame);  // the load
        ASSERT_EQ(ActiveIndex(), index);
        engine.Frame(kFrame);  // a copy's deferred destruction
        EXPECT_EQ(SceneController::instance, first);
        EXPECT_TRUE(framework) << "the framework root survived the load";
        EXPECT_TRUE(page);
        EXPECT_EQ(engine.FindObjectsOfType<SceneController>().size(), 1u);
        EXPECT_EQ(engine.Find("Framework2"), nullptr) << "the copy removed its own scene object";
        if (index == 2) {
            EXPECT_NE(engine.Find("Marker2"), nullptr) << "the rest of the level stays";
        }
        // The survivor still hears the scene-loaded report: its page comes down on time.
        Frames(118);
        EXPECT_TRUE(LoadingUp());
        engine.Frame(kFrame);
        EXPECT_FALSE(LoadingUp());
    }
    EXPECT_TRUE(ControllerLines().empty());
}

}  // namespace
