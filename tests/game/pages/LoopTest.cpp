// The whole game loop from start-up, through the real frame loop, physics, scripted pointer input,
// an on-disk prefs store and the analytics file, on tests/fixtures/loop: scene 0 holds the page
// controller with its five pages, the wallet and the shop, the scene controller and the session
// controller; scenes 1 to 3 are short levels (green 2 s, red 1.5 s) whose finish line takes two green
// phases to reach.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/Scenes.h"
#include "engine/store/Analytics.h"
#include "engine/store/Prefs.h"
#include "engine/ui/UI.h"
#include "game/economy/CoinsManager.h"
#include "game/economy/PlayerCharacters.h"
#include "game/framework/data/Key.h"
#include "game/framework/menu/Page.h"
#include "game/framework/menu/PageController.h"
#include "game/framework/scene/SceneController.h"
#include "game/framework/session/SessionController.h"
#include "game/level/GameController.h"
#include "game/level/LevelManager.h"
#include "game/pages/LosePage.h"
#include "game/pages/MenuPage.h"
#include "game/pages/PlayPage.h"
#include "game/pages/WinPage.h"
#include "game/player/PlayerControlle.h"
#include "game/player/PlayerMovment.h"
#include "game/timers/Timer.h"

using namespace Platform;
using KestrelCore::Menu::Page;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;
using KestrelCore::Scene::SceneController;
using KestrelCore::Session::SessionController;

namespace {

constexpr double kDt = 1.0 / 60.0;
// Events are seen at frame granularity.
constexpr double kTol = 2.5 * kDt;
// Where the player holds the screen to run: the middle, clear of every button.
const Vec2 kRunPoint{270.f, 480.f};

class Loop : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("sg-loop-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Random::Seed(7);
        engine.SetPrefs(PrefsStore::Open(dir / "prefs.sqlite3"));
        engine.SetAnalytics(std::make_unique<Analytics>(dir / Analytics::FileName));
        engine.SetSceneLibrary(SceneLibrary::Open(std::string(SG_TEST_ASSETS) + "/loop"));
        engine.sceneLoaded.Add([this](Scene s) {
            loads.push_back(s.buildIndex);
            loadedAt = engine.Time().unscaledTime;
        });
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kDt);
    }
    // Runs frames until `done` holds (at most `seconds`); returns the unscaled time it first held.
    template <class F>
    double RunUntil(F done, double seconds, const char* what) {
        const int frames = static_cast<int>(std::ceil(seconds / kDt));
        for (int i = 0; i < frames; ++i) {
            engine.Frame(kDt);
            if (done()) return engine.Time().unscaledTime;
        }
        ADD_FAILURE() << what << ": not reached within " << seconds << " s";
        return -1.0;
    }

    GameObject* Obj(const std::string& path) {
        const size_t slash = path.find('/');
        GameObject* root = engine.Find(path.substr(0, slash));
        if (!root || slash == std::string::npos) return root;
        Transform* t = root->transform().Find(path.substr(slash + 1));
        return t ? &t->gameObject() : nullptr;
    }
    bool Shown(const std::string& path) {
        GameObject* o = Obj(path);
        return o && o->ActiveInHierarchy();
    }
    // Clicks the control at `path` where it shows on screen, and runs until the click is delivered.
    void Click(const std::string& path) {
        GameObject* o = Obj(path);
        ASSERT_NE(o, nullptr) << path;
        ScriptedPointer::Of(engine)->Click(o->GetComponent<RectTransform>()->ScreenRect().Center());
        Frames(2);
    }
    PageController& Pages() { return *PageController::instance; }
    bool On(PageType t) { return Pages().PageIsOn(t); }
    // Fully on, and the only page on besides `alsoOn`.
    void ExpectOnly(PageType page, PageType alsoOn = PageType::None) {
        for (PageType t : {PageType::Loading, PageType::PlayPage, PageType::MainMenuPage, PageType::LosePage,
                           PageType::WiningPage})
            EXPECT_EQ(On(t), t == page || t == alsoOn) << EnumName(t);
    }
    std::string LevelText() { return Obj("Menu/MainMenu")->GetComponent<MenuPage>()->LevelText->text; }

    // After a load behind the loading page: the loading page holds for 2000 ms of real time after
    // the scene has loaded, then leaves; the main menu, turned on before the load, is up by then.
    void AwaitLoadBehindLoadingPage(int index) {
        const size_t before = loads.size();
        RunUntil([&] { return loads.size() > before; }, 3, "scene load");
        ASSERT_EQ(loads.back(), index);
        EXPECT_TRUE(On(PageType::Loading));
        Page* loading = Obj("Menu/Loading")->GetComponent<Page>();
        const double off = RunUntil([&] { return loading->targetState() == Page::FLAG_OFF; }, 3, "loading page off");
        EXPECT_NEAR(off - loadedAt, 2.0, kTol) << "the loading page comes off 2000 ms after the load";
        RunUntil([&] { return !Shown("Menu/Loading"); }, 1, "loading page gone");
        EXPECT_EQ(engine.ActiveScene().buildIndex, index);
        ExpectOnly(PageType::MainMenuPage);
        ExpectFrameworkSurvived();
    }
    // The framework controllers and the pages are the very objects of the first scene.
    void ExpectFrameworkSurvived() {
        EXPECT_EQ(PageController::instance.Get(), firstPages);
        EXPECT_EQ(SceneController::instance.Get(), firstScenes);
        EXPECT_EQ(SessionController::instance.Get(), firstSession);
        EXPECT_EQ(CoinsManager::instance.Get(), firstWallet);
        EXPECT_EQ(engine.FindObjectsOfType<PageController>(true).size(), 1u);
        EXPECT_EQ(engine.FindObjectsOfType<SceneController>(true).size(), 1u);
        EXPECT_EQ(engine.FindObjectsOfType<SessionController>(true).size(), 1u);
        EXPECT_EQ(engine.FindObjectsOfType<Page>(true).size(), 5u);
    }
    // Start-up: the stored level behind the loading page, then the main menu.
    void StartUp() {
        engine.LoadSceneNow(0);
        firstPages = PageController::instance.Get();
        firstScenes = SceneController::instance.Get();
        firstWallet = CoinsManager::instance.Get();
        ASSERT_NE(firstPages, nullptr);
        ASSERT_NE(firstScenes, nullptr);
        Frames(1);
        firstSession = SessionController::instance.Get();
        ASSERT_NE(firstSession, nullptr);
        EXPECT_TRUE(log->Contains("Loaded"));
        AwaitLoadBehindLoadingPage(engine.GetPrefs().GetInt(Key::NextLevel, 1));
    }

    GameController& Game() { return *GameController::instance; }
    // Presses play on the main menu; the level starts and the play overlay comes on.
    void Play() {
        Click("Menu/MainMenu/PlayButton");
        ASSERT_TRUE(GameController::instance);
        EXPECT_TRUE(Game().levelManger->Active());
        EXPECT_TRUE(Game().player->Active());
        RunUntil([&] { return On(PageType::PlayPage) && !Shown("Menu/MainMenu"); }, 2, "play overlay");
    }
    // Plays the running level as a player would: holds the screen while the board reads green, lets
    // go the moment it reads red, until the runner reaches the line.
    void PlayToTheLine() {
        LevelManager* light = Game().levelManger.Get();
        PlayerMovment* movement = Game().player->playerMovement.Get();
        ScriptedPointer& pointer = *ScriptedPointer::Of(engine);
        bool held = false;
        int greens = 0;
        RunUntil([&] {
            const bool green = light->text->text == "GREEN LIGHT";
            if (green && !held) pointer.Press(kRunPoint), held = true, ++greens;
            if (!green && held) pointer.Release(), held = false;
            return !movement->Enabled();
        }, 15, "the finish line");
        if (held) pointer.Release();
        EXPECT_GE(greens, 2) << "the line is two green phases away";
    }
    // Plays the running level to the line, then waits for the win page.
    void PlayToWin() {
        PlayToTheLine();
        RunUntil([&] { return On(PageType::WiningPage); }, 4, "win page");
        EXPECT_FALSE(Shown("Menu/Play")) << "the win page replaced the play overlay";
    }
    // Runs through the red phase until caught; then waits for the lose page.
    void PlayToLose() {
        ScriptedPointer::Of(engine)->Press(kRunPoint);
        RunUntil([&] { return On(PageType::LosePage); }, 10, "lose page");
        ScriptedPointer::Of(engine)->Release();
        Frames(1);
    }
    int WinReward() {
        const std::string shown = Obj("Menu/Win/CoinsText")->GetComponent<Text>()->text;
        const int reward = Obj("Menu/Win")->GetComponent<WinPage>()->CollectedCoins();
        EXPECT_EQ(shown, std::to_string(reward));
        EXPECT_GE(reward, 120);
        EXPECT_LE(reward, 323);
        return reward;
    }
    void ExpectCoins(int coins) {
        EXPECT_EQ(CoinsManager::GetCoins(), coins);
        EXPECT_EQ(engine.GetPrefs().GetInt(Key::Coins, 0), coins) << "stored at once";
        EXPECT_EQ(Obj("Menu/Wallet/Text")->GetComponent<Text>()->text, std::to_string(coins));
    }
    // The skin shown on the runner of the running level.
    int WornSkin() {
        PlayerCharacters* skins = Game().player->GetComponent<PlayerCharacters>();
        int shown = -1, count = 0;
        for (size_t i = 0; i < skins->skins.size(); ++i)
            if (skins->skins[i]->ActiveSelf()) shown = static_cast<int>(i), ++count;
        EXPECT_EQ(count, 1) << "exactly one skin model";
        return shown;
    }
    std::vector<nlohmann::json> Events() {
        std::vector<nlohmann::json> out;
        std::ifstream in(dir / Analytics::FileName);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    Engine engine;
    LogCapture log;
    std::filesystem::path dir;
    std::vector<int> loads;
    double loadedAt = 0.0;
    PageController* firstPages = nullptr;
    SceneController* firstScenes = nullptr;
    SessionController* firstSession = nullptr;
    CoinsManager* firstWallet = nullptr;
};

// From an empty store: level 1 behind the loading page, "LEVEL 1", played to a win, paid, continued
// to level 2; lost there and retried; replayed (and running at once) and skipped to a win; continued to level 3; a skin
// bought and worn; level 3 won and continued to the wrapped-around level 1, which the runner enters
// wearing the bought skin. Seven scene loads, the framework objects and pages the same throughout.
TEST_F(Loop, StartUpToTheNextLevelAndAround) {
    StartUp();
    EXPECT_EQ(loads, std::vector<int>({0, 1}));
    EXPECT_EQ(LevelText(), "LEVEL 1");
    ExpectCoins(0);
    EXPECT_FALSE(Game().levelManger->Active()) << "the level waits for play";

    // Level 1, won.
    Play();
    EXPECT_TRUE(log->Contains("Play"));
    PlayToWin();
    const int first = WinReward();
    ExpectCoins(first);
    EXPECT_EQ(engine.GetPrefs().GetInt(Key::NextLevel), 2);
    EXPECT_EQ(engine.GetPrefs().GetInt(Key::LevelUI), 2);
    Click("Menu/Win/ContinueButton");
    AwaitLoadBehindLoadingPage(2);
    EXPECT_EQ(LevelText(), "LEVEL 2");
    ExpectCoins(first);  // continue pays nothing more

    // Level 2, lost, retried: the same scene again behind the loading page, nothing paid.
    Play();
    PlayToLose();
    ExpectOnly(PageType::LosePage);
    Click("Menu/Lose/RetryButton");
    AwaitLoadBehindLoadingPage(2);
    EXPECT_EQ(LevelText(), "LEVEL 2");
    ExpectCoins(first);

    // Replayed: the same scene at once, no loading page, the overlay stays, and the fresh level
    // starts as the menu's play starts it: light cycle, clock and a runner that runs while held.
    // Then skipped to a win.
    Play();
    GameController* before = GameController::instance.Get();
    const size_t loadsBefore = loads.size();
    Click("Menu/Play/ReplayButton");
    ASSERT_EQ(loads.size(), loadsBefore + 1) << "loaded within the click's frame";
    EXPECT_EQ(loads.back(), 2);
    EXPECT_NE(GameController::instance.Get(), before);
    Frames(1);
    EXPECT_TRUE(Game().levelManger->Active()) << "the replayed level runs";
    EXPECT_TRUE(Game().timer->gameObject().ActiveSelf()) << "its clock shows";
    EXPECT_TRUE(Game().player->Active());
    EXPECT_FALSE(Shown("Menu/Loading"));
    ExpectOnly(PageType::PlayPage);
    ExpectFrameworkSurvived();
    const float startZ = Game().player->transform().Position().z;
    ScriptedPointer::Of(engine)->Press(kRunPoint);
    Frames(30);
    ScriptedPointer::Of(engine)->Release();
    Frames(1);
    EXPECT_GT(Game().player->transform().Position().z, startZ + 1.f) << "holding runs the runner";
    Click("Menu/Play/SkipButton");
    const double skipped = engine.Time().unscaledTime;
    EXPECT_NEAR(RunUntil([&] { return Shown("Menu/Win"); }, 3, "win page") - skipped, 2.0, 3 * kTol);
    const int second = WinReward();
    ExpectCoins(first + second);
    Click("Menu/Win/ContinueButton");
    AwaitLoadBehindLoadingPage(3);
    EXPECT_EQ(LevelText(), "LEVEL 3");

    // The shop: skin 1 bought with the winnings and worn at once.
    EXPECT_EQ(WornSkin(), 0);
    Click("Menu/MainMenu/ShopButton");
    EXPECT_TRUE(Shown("Menu/MainMenu/Store"));
    Click("Menu/MainMenu/Store/Item1");
    ExpectCoins(first + second - 150);
    EXPECT_EQ(engine.GetPrefs().GetInt("1Item1"), 1);
    EXPECT_EQ(engine.GetPrefs().GetInt(Key::CurrentSkin), 1);
    EXPECT_EQ(WornSkin(), 1);
    Click("Menu/MainMenu/Store/CloseButton");
    EXPECT_FALSE(Shown("Menu/MainMenu/Store"));

    // Level 3, the last one, won: continue wraps to level 1, the shown number keeps counting.
    Play();
    PlayToWin();
    const int third = WinReward();
    ExpectCoins(first + second - 150 + third);
    Click("Menu/Win/ContinueButton");
    AwaitLoadBehindLoadingPage(1);
    EXPECT_EQ(LevelText(), "LEVEL 4");
    EXPECT_EQ(WornSkin(), 1) << "the new level's runner wears the chosen skin";
    EXPECT_EQ(loads, std::vector<int>({0, 1, 2, 2, 2, 3, 1}));

    // Game started on every play with the scene index; game finished on every continue with the
    // reward and the next level.
    const std::vector<nlohmann::json> events = Events();
    const std::vector<nlohmann::json> expected = {
        {{"event", "game_started"}, {"level", "1"}},
        {{"event", "game_finished"}, {"completed", true}, {"score", first}, {"level", "2"}},
        {{"event", "game_started"}, {"level", "2"}},
        {{"event", "game_started"}, {"level", "2"}},
        {{"event", "game_started"}, {"level", "2"}},  // the replay
        {{"event", "game_finished"}, {"completed", true}, {"score", second}, {"level", "3"}},
        {{"event", "game_started"}, {"level", "3"}},
        {{"event", "game_finished"}, {"completed", true}, {"score", third}, {"level", "1"}},
    };
    EXPECT_EQ(events, expected);

    // A well-authored loop with every debug switch off writes no warning.
    for (const LogLine& line : log->lines) EXPECT_NE(line.level, LogLevel::Warning) << line.text;
}

// A run that starts where the last one left off: the stored level behind the loading page, the
// stored number on the menu, the stored coins in the wallet; a stored skin outside the runner's list
// leaves the runner in the first skin.
TEST_F(Loop, StartUpResumesTheStoredLevel) {
    PrefsStore::Batch stored;
    stored.SetInt(Key::NextLevel, 3).SetInt(Key::LevelUI, 9).SetInt(Key::Coins, 500).SetInt(Key::CurrentSkin, 7);
    engine.GetPrefs().Commit(stored);
    StartUp();
    EXPECT_EQ(loads, std::vector<int>({0, 3}));
    EXPECT_EQ(LevelText(), "LEVEL 9");
    ExpectCoins(500);
    EXPECT_EQ(WornSkin(), 0);
}

// One level played gives one win: after the first win is reported, the overlay's skip and replay
// (still on screen until the win page comes on) change nothing. The win page comes on once, the
// counters move on by one level, one reward is paid, and continue plays the next level.
struct AfterAWin {
    const char* name;
    bool crossTheLine;  // the first win: the runner at the finish line, else the skip button
    int framesLater;
    const char* thenClick;
    friend void PrintTo(const AfterAWin& c, std::ostream* out) { *out << c.name; }
};
class LoopAfterAWin : public Loop, public ::testing::WithParamInterface<AfterAWin> {};

TEST_P(LoopAfterAWin, CountsOnce) {
    const AfterAWin& c = GetParam();
    StartUp();
    Play();
    if (c.crossTheLine)
        PlayToTheLine();
    else
        Click("Menu/Play/SkipButton");
    Frames(c.framesLater);
    const size_t loadsBefore = loads.size();
    ASSERT_TRUE(Shown(std::string("Menu/Play/") + c.thenClick)) << "still on screen";
    Click(std::string("Menu/Play/") + c.thenClick);
    RunUntil([&] { return On(PageType::WiningPage); }, 3, "win page");
    Frames(240);
    EXPECT_EQ(loads.size(), loadsBefore) << "nothing reloaded";
    ExpectOnly(PageType::WiningPage);
    EXPECT_EQ(engine.GetPrefs().GetInt(Key::NextLevel), 2);
    EXPECT_EQ(engine.GetPrefs().GetInt(Key::LevelUI), 2);
    ExpectCoins(WinReward());
    Click("Menu/Win/ContinueButton");
    AwaitLoadBehindLoadingPage(2);
    EXPECT_EQ(LevelText(), "LEVEL 2");
}

INSTANTIATE_TEST_SUITE_P(Loop, LoopAfterAWin,
                         ::testing::Values(AfterAWin{"SkipAgain", false, 66, "SkipButton"},
                                           AfterAWin{"SkipAgainLate", false, 100, "SkipButton"},
                                           AfterAWin{"SkipAfterTheLine", true, 90, "SkipButton"},
                                           AfterAWin{"ReplayAfterSkip", false, 66, "ReplayButton"},
                                           AfterAWin{"ReplayAtOnce", false, 1, "ReplayButton"}),
                         [](const auto& test) { return std::string(test.param.name); });

// The lose page's skip goes back to the play overlay without loading anything; the level is not
// restarted.
TEST_F(Loop, LosePageSkipReturnsToThePlayOverlay) {
    StartUp();
    Play();
    PlayToLose();
    GameController* game = GameController::instance.Get();
    const size_t loadsBefore = loads.size();
    Click("Menu/Lose/SkipButton");
    RunUntil([&] { return !Shown("Menu/Lose"); }, 2, "lose page off");
    ExpectOnly(PageType::PlayPage);
    EXPECT_EQ(loads.size(), loadsBefore);
    EXPECT_EQ(GameController::instance.Get(), game);
    EXPECT_FALSE(game->player->Active()) << "the runner stays down";
    ExpectCoins(0);
}

}  // namespace
