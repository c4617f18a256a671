// The page controller and its pages through the real frame loop with real animators: registration
// and its log lines (debug on and off), the animated on/off handshake with `targetState`, holding the
// next page back until the leaving one has finished its exit, and a second controller removing itself.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "game/framework/menu/Page.h"
#include "game/framework/menu/PageController.h"

using namespace Platform;
using namespace KestrelCore::Menu;

namespace {

constexpr double kFrame = 1.0 / 60.0;

std::string ReadFixture(const std::string& rel) {
    std::ifstream in(std::string(SG_TEST_ASSETS) + "/level/" + rel);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One page object under the controller: its type, whether it animates (and has a state machine),
// and whether it is authored active.
struct PageDesc {
    std::string name;
    std::string type;
    bool animated = true;
    bool active = false;
    bool animator = true;  // a state machine on the object (when animated)
};

std::string PageObject(const PageDesc& p) {
    std::string comps;
    if (p.animated && p.animator)
        comps += R"({"type":"Animator","fields":{"controller":"animation/page.controller.json"}},)";
    comps += R"({"type":"Page","fields":{"type":")" + p.type + R"(","useAnimation":)" +
             (p.animated ? "true" : "false") + "}}";
    return R"({"name":")" + p.name + R"(","active":)" + (p.active ? "true" : "false") +
           R"(,"components":[)" + comps + "]}";
}

// A scene with one controller object `root` holding `pages` (registered in the order `order`).
std::string ControllerScene(const std::string& root, bool debug, const std::string& entry,
                            const std::vector<PageDesc>& pages, std::vector<std::string> order = {}) {
    if (order.empty())
        for (auto& p : pages) order.push_back(p.name);
    std::string refs, kids;
    for (auto& n : order) refs += (refs.empty() ? "\"" : ",\"") + root + "/" + n + "\"";
    for (auto& p : pages) kids += (kids.empty() ? "" : ",") + PageObject(p);
    return R"({"objects":[{"name":")" + root + R"(","components":[{"type":"PageController","fields":{"debug":)" +
           (debug ? "true" : "false") + R"(,"entryPage":")" + entry + R"(","pages":[)" + refs +
           R"(]}}],"children":[)" + kids + "]}]}";
}

class PageControllerTest : public ::testing::Test {
protected:
    void SetUp() override { Log::Console(false); }

    void Load(const std::string& main, const std::string& level = R"({"objects":[]})") {
        engine.SetSceneLibrary(SceneLibrary::FromFiles({
            {"scenes/build.json", R"({"scenes":["Main","Level"]})"},
            {"scenes/Main.json", main},
            {"scenes/Level.json", level},
            {"animation/page.controller.json", ReadFixture("animation/page.controller.json")},
            {"animation/page_on.clip.json", ReadFixture("animation/page_on.clip.json")},
            {"animation/page_off.clip.json", ReadFixture("animation/page_off.clip.json")},
        }));
        engine.LoadSceneNow(0);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kFrame);
    }
    // Runs frames until `done` holds (at most `limit`); the number of frames run.
    template <class F>
    int FramesUntil(F done, int limit = 240) {
        int n = 0;
        while (!done() && n < limit) {
            engine.Frame(kFrame);
            ++n;
        }
        return n;
    }
    Page* PageOf(const std::string& path) {
        Transform* t = nullptr;
        for (GameObject* r : engine.Roots())
            if (path.rfind(r->Name() + "/", 0) == 0) t = r->transform().Find(path.substr(r->Name().size() + 1));
        return t ? t->gameObject().GetComponent<Page>() : nullptr;
    }
    PageController& pc() { return *PageController::instance; }
    int ControllerLines() const {
        int n = 0;
        for (auto& l : log->lines) n += l.text.rfind("[Page Controller]: ", 0) == 0;
        return n;
    }
    bool Has(LogLevel level, const std::string& text) const {
        for (auto& l : log->lines)
            if (l.level == level && l.text == text) return true;
        return false;
    }

    Engine engine;
    LogCapture log;
};

const std::string kFinishedOn = "] finished transitioning to <color=#0f0>on</color>.";
const std::string kFinishedOff = "] finished transitioning to <color=#f00>off</color>.";

// ---- registration and the refusals, with debug on and off ---------------------------------------------

class PageControllerDebugTest : public PageControllerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PageControllerDebugTest, RegistersFirstOfEachTypeAndWritesItsLinesOnlyWithDebug) {
    const bool debug = GetParam();
    {
        Load(ControllerScene("Menu", debug, "MainMenuPage",
                             {{"Main", "MainMenuPage", false}, {"Play", "PlayPage", false},
                              {"Dup", "MainMenuPage", false}, {"Lose", "LosePage", true, false, false}}));
        ASSERT_TRUE(PageController::instance);
        Page* main = PageOf("Menu/Main");
        Page* dup = PageOf("Menu/Dup");
        Page* play = PageOf("Menu/Play");
        // The entry page comes on; the later page of the same type was refused and stays untouched.
        EXPECT_TRUE(main->gameObject().ActiveSelf());
        EXPECT_TRUE(main->isOn());
        EXPECT_FALSE(dup->gameObject().ActiveSelf());
        EXPECT_FALSE(pc().PageIsOn(PageType::PlayPage));

        pc().TurnPageOn(PageType::WiningPage);
        pc().TurnPageOff(PageType::WiningPage, PageType::PlayPage);
        EXPECT_FALSE(play->gameObject().ActiveSelf()) << "an unregistered off-page turns nothing on";
        EXPECT_FALSE(pc().PageIsOn(PageType::WiningPage));
        pc().TurnPageOff(PageType::WiningPage, PageType::PlayPage, true);
        EXPECT_FALSE(play->gameObject().ActiveSelf());
        // The animated lose page has no state machine: the page itself reports that, always.
        pc().TurnPageOn(PageType::LosePage);
        Frames(2);

        const std::vector<LogLine> expected = {
            {LogLevel::Info, "[Page Controller]: Registered new page [MainMenuPage]."},
            {LogLevel::Info, "[Page Controller]: Registered new page [PlayPage]."},
            {LogLevel::Warning,
             "[Page Controller]: You are trying to register a page [MainMenuPage] that has already been registered: "
             "<color=#f00>Dup</color>."},
            {LogLevel::Info, "[Page Controller]: Registered new page [LosePage]."},
            {LogLevel::Warning, "[Page Controller]: You are trying to turn a page on [WiningPage] that has not been registered."},
            {LogLevel::Warning, "[Page Controller]: You are trying to turn a page off [WiningPage] that has not been registered."},
            {LogLevel::Warning,
             "[Page Controller]: You are trying to detect if a page is on [WiningPage], but it has not been registered."},
            {LogLevel::Warning, "[Page Controller]: You are trying to turn a page off [WiningPage] that has not been registered."},
            {LogLevel::Warning, "[Page]: You opted to animate page [LosePage], but no Animator component exists on the object."},
        };
        std::vector<LogLine> want;
        for (auto& l : expected)
            if (debug || l.text.rfind("[Page]: ", 0) == 0) want.push_back(l);
        EXPECT_EQ(log->lines, want);
        if (!debug) {
            EXPECT_EQ(ControllerLines(), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Debug, PageControllerDebugTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "On" : "Off"; });

TEST_F(PageControllerTest, NoneIsIgnoredAndGetPageWarnsBeforeAWait) {
    Load(ControllerScene("Menu", true, "None",
                         {{"A", "PlayPage", true, true}, {"B", "LosePage", false}, {"Z", "None", false}}));
    EXPECT_TRUE(log->Contains("[Page Controller]: Registered new page [None]."));
    log->lines.clear();
    Page* b = PageOf("Menu/B");
    Page* z = PageOf("Menu/Z");

    pc().TurnPageOn(PageType::None);
    pc().TurnPageOff(PageType::None, PageType::LosePage);
    EXPECT_FALSE(b->gameObject().ActiveSelf());
    EXPECT_FALSE(z->gameObject().ActiveSelf()) << "a page of type None is never turned on";
    EXPECT_TRUE(log->lines.empty());

    // Waiting for the exit of A with an unregistered on-page: the lookup warns, and nothing comes on.
    pc().TurnPageOff(PageType::PlayPage, PageType::WiningPage, true);
    EXPECT_TRUE(Has(LogLevel::Warning,
                    "[Page Controller]: You are trying to get a page [WiningPage] that has not been registered."));
    Frames(60);
    EXPECT_FALSE(PageOf("Menu/A")->gameObject().ActiveSelf());
}

// ---- the animated handshake ----------------------------------------------------------------------

TEST_F(PageControllerTest, AnimatedPageCountsAsOnAndOffOnlyOnceItsTransitionHasPlayed) {
    Load(ControllerScene("Menu", false, "None", {{"Play", "PlayPage", true}}));
    Page* play = PageOf("Menu/Play");
    GameObject& obj = play->gameObject();
    EXPECT_FALSE(play->targetState().has_value()) << "no text at all before the first transition";
    EXPECT_FALSE(play->isOn());

    pc().TurnPageOn(PageType::PlayPage);
    EXPECT_TRUE(obj.ActiveSelf());
    EXPECT_EQ(play->targetState(), Page::FLAG_ON);
    EXPECT_FALSE(pc().PageIsOn(PageType::PlayPage)) << "turning on from off still answers false";
    const int onFrames = FramesUntil([&] { return play->isOn(); });
    // The "On" clip lasts 0.5 s: the page is not on before it has played through.
    EXPECT_GE(onFrames, 30);
    EXPECT_LE(onFrames, 33);
    EXPECT_EQ(play->targetState(), Page::FLAG_NONE);
    EXPECT_NEAR(obj.transform().LocalScale().x, 1.f, 1e-4f) << "the show clip ran to its end";
    EXPECT_EQ(log->Count("[Page]: Page [PlayPage" + kFinishedOn), 1);

    pc().TurnPageOff(PageType::PlayPage);
    EXPECT_EQ(play->targetState(), Page::FLAG_OFF);
    Frames(15);
    EXPECT_TRUE(pc().PageIsOn(PageType::PlayPage)) << "turning off still answers true";
    EXPECT_TRUE(obj.ActiveSelf());
    const int offFrames = 15 + FramesUntil([&] { return !obj.ActiveSelf(); });
    EXPECT_GE(offFrames, 30);
    EXPECT_LE(offFrames, 33);
    EXPECT_FALSE(play->isOn());
    EXPECT_EQ(play->targetState(), Page::FLAG_NONE);
    EXPECT_NEAR(obj.transform().LocalScale().x, 0.8f, 1e-4f);
    EXPECT_EQ(log->Count("[Page]: Page [PlayPage" + kFinishedOff), 1);

    // Shown again: the state machine, held while the page was inactive, goes back to "On".
    pc().TurnPageOn(PageType::PlayPage);
    EXPECT_GE(FramesUntil([&] { return play->isOn(); }), 30);
    EXPECT_EQ(log->Count("[Page]: Page [PlayPage" + kFinishedOn), 2);
}

TEST_F(PageControllerTest, ANewTransitionReplacesTheRunningOne) {
    Load(ControllerScene("Menu", false, "None", {{"Play", "PlayPage", true}}));
    Page* play = PageOf("Menu/Play");
    GameObject& obj = play->gameObject();

    // Shown, hidden half-way, shown again half-way: only the last request may finish. A hide left
    // running would take the page down once the new show has played.
    pc().TurnPageOn(PageType::PlayPage);
    Frames(10);
    pc().TurnPageOff(PageType::PlayPage);
    EXPECT_EQ(play->targetState(), Page::FLAG_OFF);
    Frames(10);
    pc().TurnPageOn(PageType::PlayPage);
    EXPECT_EQ(play->targetState(), Page::FLAG_ON);
    Frames(90);
    EXPECT_TRUE(obj.ActiveSelf());
    EXPECT_TRUE(play->isOn());
    EXPECT_EQ(play->targetState(), Page::FLAG_NONE);
    EXPECT_EQ(log->Count("[Page]: Page [PlayPage" + kFinishedOn), 1);
    EXPECT_EQ(log->Count("[Page]: Page [PlayPage" + kFinishedOff), 0);

    // Turned on while on, its state machine standing in "On" played through: done within the call.
    log->lines.clear();
    pc().TurnPageOn(PageType::PlayPage);
    EXPECT_EQ(play->targetState(), Page::FLAG_NONE);
    EXPECT_EQ(log->Count("[Page]: Page [PlayPage" + kFinishedOn), 1);

    // A hide cut short by nothing but another hide still ends once, with the page down.
    pc().TurnPageOff(PageType::PlayPage);
    Frames(10);
    pc().TurnPageOff(PageType::PlayPage);
    Frames(60);
    EXPECT_FALSE(obj.ActiveSelf());
    EXPECT_FALSE(play->isOn());
    EXPECT_EQ(log->Count("[Page]: Page [PlayPage" + kFinishedOff), 1);
}

TEST_F(PageControllerTest, PagesThatDoNotAnimateSwitchWithinTheCall) {
    Load(ControllerScene("Menu", false, "None", {{"Lose", "LosePage", false}}));
    Page* lose = PageOf("Menu/Lose");
    pc().TurnPageOn(PageType::LosePage);
    EXPECT_TRUE(lose->isOn());
    EXPECT_TRUE(lose->gameObject().ActiveSelf());
    pc().TurnPageOff(PageType::LosePage);
    EXPECT_FALSE(lose->isOn());
    EXPECT_FALSE(lose->gameObject().ActiveSelf());
    EXPECT_FALSE(lose->targetState().has_value()) << "a page that never animates never writes its target";
    EXPECT_TRUE(log->lines.empty());
}

// Turning a page off looks at the page's own active flag, not at its parents': a page that is itself
// active under an inactive parent is turned off; a page that is itself inactive is left as it is.
TEST_F(PageControllerTest, TurningOffReadsThePagesOwnActiveFlag) {
    struct Case {
        const char* name;
        PageType type;
        bool parentActive, pageActive;
    };
    // The cases with the parent active first: the controller's object is the pages' parent.
    const Case cases[] = {{"Lose", PageType::LosePage, true, true},
                          {"Win", PageType::WiningPage, true, false},
                          {"Play", PageType::PlayPage, false, true},
                          {"Main", PageType::MainMenuPage, false, false}};
    Load(ControllerScene("Menu", false, "None",
                         {{"Lose", "LosePage", false}, {"Win", "WiningPage", false}, {"Play", "PlayPage", false},
                          {"Main", "MainMenuPage", false}}));
    for (const Case& c : cases) pc().TurnPageOn(c.type);
    GameObject* menu = engine.Find("Menu");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page* page = PageOf(std::string("Menu/") + c.name);
        ASSERT_TRUE(page->isOn());
        page->gameObject().SetActive(c.pageActive);
        menu->SetActive(c.parentActive);
        pc().TurnPageOff(c.type);
        EXPECT_EQ(page->isOn(), !c.pageActive);
        EXPECT_FALSE(page->gameObject().ActiveSelf());
    }
}

TEST_F(PageControllerTest, AnAuthoredActiveEntryPageStillPlaysItsShow) {
    Load(ControllerScene("Menu", false, "MainMenuPage", {{"Main", "MainMenuPage", true, true}}));
    Page* main = PageOf("Menu/Main");
    EXPECT_EQ(main->targetState(), Page::FLAG_ON);
    FramesUntil([&] { return main->isOn(); });
    EXPECT_TRUE(main->isOn());
    EXPECT_EQ(log->Count("[Page]: Page [MainMenuPage" + kFinishedOn), 1);
}

// ---- holding the next page back until the exit has finished --------------------------------------------

TEST_F(PageControllerTest, WaitForExitTurnsTheNextPageOnOnlyAfterTheExitHasPlayed) {
    Load(ControllerScene("Menu", false, "PlayPage", {{"Play", "PlayPage", true}, {"Win", "WiningPage", false}}));
    Page* play = PageOf("Menu/Play");
    Page* win = PageOf("Menu/Win");
    FramesUntil([&] { return play->isOn(); });

    pc().TurnPageOff(PageType::PlayPage, PageType::WiningPage, true);
    int exitFrame = -1, winFrame = -1;
    for (int f = 1; f <= 120 && winFrame < 0; ++f) {
        engine.Frame(kFrame);
        const bool exited = play->targetState() == Page::FLAG_NONE;
        if (exited && exitFrame < 0) {
            exitFrame = f;
            EXPECT_FALSE(play->gameObject().ActiveSelf()) << "deactivated in the step its target becomes None";
        }
        if (win->gameObject().ActiveSelf()) winFrame = f;
        if (!exited) {
            EXPECT_FALSE(win->gameObject().ActiveSelf()) << "frame " << f;
        }
    }
    ASSERT_GT(exitFrame, 25);
    ASSERT_GE(winFrame, exitFrame);
    EXPECT_LE(winFrame, exitFrame + 1);
    EXPECT_TRUE(win->isOn());
}

TEST_F(PageControllerTest, WaitForExitEdgeCases) {
    Load(ControllerScene("Menu", false, "None",
                         {{"Main", "MainMenuPage", false, true}, {"Play", "PlayPage", false}, {"Lose", "LosePage", true},
                          {"Win", "WiningPage", false}}));
    Page* menu = PageOf("Menu/Main");
    Page* play = PageOf("Menu/Play");
    Page* lose = PageOf("Menu/Lose");
    Page* win = PageOf("Menu/Win");

    // A leaving page that does not animate: the next one comes on within the call.
    pc().TurnPageOff(PageType::MainMenuPage, PageType::PlayPage, true);
    EXPECT_FALSE(menu->gameObject().ActiveSelf());
    EXPECT_TRUE(play->isOn());

    // An inactive animated page that has never animated is left alone, and its target holds no
    // text, so the wait never ends.
    pc().TurnPageOff(PageType::LosePage, PageType::WiningPage, true);
    Frames(120);
    EXPECT_FALSE(lose->targetState().has_value());
    EXPECT_FALSE(lose->gameObject().ActiveSelf());
    EXPECT_FALSE(win->gameObject().ActiveSelf());

    // Turning off a page that is already inactive changes nothing about it.
    pc().TurnPageOn(PageType::WiningPage);
    win->gameObject().SetActive(false);  // hidden by something other than the controller
    pc().TurnPageOff(PageType::WiningPage);
    EXPECT_TRUE(win->isOn());
    EXPECT_FALSE(win->gameObject().ActiveSelf());
}

// ---- a single controller for the whole run ---------------------------------------------------------------

TEST_F(PageControllerTest, ASecondControllerRemovesItselfAndTheFirstKeepsItsPages) {
    Load(ControllerScene("Menu", true, "MainMenuPage", {{"Main", "MainMenuPage", false}, {"Play", "PlayPage", true}}),
         ControllerScene("Menu2", true, "MainMenuPage", {{"Other", "MainMenuPage", false}, {"Lose", "LosePage", false}}));
    PageController* first = PageController::instance.Get();
    ASSERT_NE(first, nullptr);
    log->lines.clear();

    engine.LoadScene(1);
    Frames(2);
    ASSERT_EQ(PageController::instance.Get(), first);
    ASSERT_NE(engine.Find("Menu"), nullptr) << "the first controller survives the scene load";
    EXPECT_EQ(engine.Find("Menu2"), nullptr) << "the second one destroyed its own object";
    EXPECT_EQ(ControllerLines(), 0) << "the second one registered nothing";

    EXPECT_TRUE(pc().PageIsOn(PageType::MainMenuPage));
    pc().TurnPageOff(PageType::MainMenuPage, PageType::PlayPage);
    EXPECT_FALSE(PageOf("Menu/Main")->gameObject().ActiveSelf());
    FramesUntil([&] { return pc().PageIsOn(PageType::PlayPage); });
    EXPECT_TRUE(pc().PageIsOn(PageType::PlayPage));
    EXPECT_FALSE(pc().PageIsOn(PageType::LosePage)) << "the second controller's pages were never registered";
    EXPECT_TRUE(Has(LogLevel::Warning,
                    "[Page Controller]: You are trying to detect if a page is on [LosePage], but it has not been registered."));
}

// Scene data binds the controller's switches by the page type's name.
TEST_F(PageControllerTest, BoundOperationsTakeTheTypeByName) {
    Load(ControllerScene("Menu", false, "None", {{"Lose", "LosePage", false}}));
    const TypeInfo* info = Registry::Find("PageController");
    ASSERT_NE(info, nullptr);
    OpArg arg;
    arg.kind = OpArg::Text;
    arg.s = "LosePage";
    info->FindOp("TurnPageOn")->call(pc(), arg);
    EXPECT_TRUE(pc().PageIsOn(PageType::LosePage));
    info->FindOp("TurnPageOff")->call(pc(), arg);
    EXPECT_FALSE(pc().PageIsOn(PageType::LosePage));
}

}  // namespace
