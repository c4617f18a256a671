// The game pages on a small scene of non-animated pages, a wallet and a page controller, through
// the real frame loop: the menu's level text, the win page's reward on every showing, the coin
// count-up over physics steps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/SceneData.h"
#include "engine/store/Prefs.h"
#include "engine/ui/UI.h"
#include "game/economy/CoinsManager.h"
#include "game/framework/data/Key.h"
#include "game/framework/menu/PageController.h"
#include "game/pages/MenuPage.h"
#include "game/pages/WinPage.h"
#include "support/FaultyVfs.h"

using namespace Platform;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;

namespace {

constexpr double kDt = 1.0 / 60.0;

const char* kScene = R"({"objects": [
  {"name": "Menu", "components": [
     {"type": "Canvas"},
     {"type": "PageController", "fields": {"entryPage": "MainMenuPage", "pages": ["Menu/MainMenu", "Menu/Win"]}}],
   "children": [
     {"name": "MainMenu", "active": false, "components": [
        {"type": "MenuPage", "fields": {"type": "MainMenuPage", "LevelText": "Menu/MainMenu/LevelText"}}],
      "children": [{"name": "LevelText", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]},
     {"name": "Win", "active": false, "components": [
        {"type": "WinPage", "fields": {"type": "WiningPage", "coinsText": "Menu/Win/CoinsText"}}],
      "children": [{"name": "CoinsText", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]},
     {"name": "Wallet", "components": [{"type": "CoinsManager", "fields": {"coinsText": "Menu/Wallet/Text"}}],
      "children": [{"name": "Text", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]},
     {"name": "SaveNotice", "components": [{"type": "SaveNotice", "fields": {"notice": "Menu/SaveNotice/Text"}}],
      "children": [{"name": "Text", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}]}]})";

class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
        Random::Seed(11);
        engine.SetSceneLibrary(SceneLibrary::FromFiles(
            {{"scenes/build.json", R"({"scenes":["Main"]})"}, {"scenes/Main.json", kScene}}));
    }
    void Start() {
        engine.LoadSceneNow(0);
        engine.Frame(kDt);
        pages = PageController::instance.Get();
        ASSERT_NE(pages, nullptr);
    }
    GameObject& Obj(const char* path) { return engine.Find("Menu")->transform().Find(path)->gameObject(); }
    const std::string& TextOf(const char* path) { return Obj(path).GetComponent<Text>()->text; }
    void Show(PageType t) {
        pages->TurnPageOn(t);
        engine.Frame(kDt);
    }
    void Hide(PageType t) {
        pages->TurnPageOff(t);
        engine.Frame(kDt);
    }

    Engine engine;
    PageController* pages = nullptr;
};

// "LEVEL " and the stored shown number, read afresh at every showing; 1 with nothing stored.
TEST_F(Pages, MenuShowsTheStoredLevelNumberAtEveryShowing) {
    Start();
    EXPECT_EQ(TextOf("MainMenu/LevelText"), "LEVEL 1");
    Hide(PageType::MainMenuPage);
    // What the game controller stores after a win.
    engine.GetPrefs().SetInt(Key::LevelUI, 17);
    EXPECT_EQ(TextOf("MainMenu/LevelText"), "LEVEL 1") << "not while hidden";
    Show(PageType::MainMenuPage);
    EXPECT_EQ(TextOf("MainMenu/LevelText"), "LEVEL 17");
    EXPECT_EQ(Obj("MainMenu").GetComponent<MenuPage>()->level, 17);
}

// Every showing draws a fresh reward from 120 to 323, both ends reachable, and pays it into the
// wallet and the store at once; showing again pays again.
TEST_F(Pages, WinPagePaysAFreshRewardOnEveryShowing) {
    Start();
    WinPage* win = Obj("Win").GetComponent<WinPage>();
    int total = 0, lowest = 1000, highest = 0;
    for (int i = 0; i < 2000; ++i) {
        Show(PageType::WiningPage);
        const int reward = win->CollectedCoins();
        total += reward;
        lowest = std::min(lowest, reward);
        highest = std::max(highest, reward);
        ASSERT_EQ(TextOf("Win/CoinsText"), std::to_string(reward));
        ASSERT_EQ(CoinsManager::GetCoins(), total) << "paid on showing " << i;
        ASSERT_EQ(engine.GetPrefs().GetInt(Key::Coins), total);
        // Turning an already shown page on again is no new showing.
        Show(PageType::WiningPage);
        ASSERT_EQ(CoinsManager::GetCoins(), total);
        Hide(PageType::WiningPage);
    }
    EXPECT_EQ(lowest, 120);
    EXPECT_EQ(highest, 323);
    EXPECT_EQ(TextOf("Wallet/Text"), std::to_string(total));
}

// The count-up: 1 to 20 on twenty successive physics steps, then the amount less twenty; the reward
// of the showing is left alone.
TEST_F(Pages, AnimateCoinsCountsUpOverTwentyPhysicsSteps) {
    Start();
    Show(PageType::WiningPage);
    WinPage* win = Obj("Win").GetComponent<WinPage>();
    const int reward = win->CollectedCoins();
    const uint64_t steps0 = engine.Time().fixedStepCount;
    win->AnimateCoins(300);
    EXPECT_EQ(TextOf("Win/CoinsText"), "1") << "the first figure shows within the call";
    for (int frame = 0; frame < 40; ++frame) {
        engine.Frame(kDt);
        const uint64_t steps = engine.Time().fixedStepCount - steps0;
        const std::string expected = steps < 20 ? std::to_string(steps + 1) : "280";
        ASSERT_EQ(TextOf("Win/CoinsText"), expected) << "after " << steps << " physics steps";
    }
    EXPECT_EQ(win->CollectedCoins(), reward);
    EXPECT_EQ(CoinsManager::GetCoins(), reward);
}

// A disk that fails while the win page pays: the game plays on, the wallet shows the reward, and a
// notice stays on screen for as long as progress cannot be saved; the next write that reaches the
// file takes it away.
TEST_F(Pages, ANoticeShowsWhileProgressCannotBeSaved) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("sg-notice-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    TestSupport::FaultyVfs disk;
    engine.SetPrefs(PrefsStore::Open(dir / "prefs.sqlite3"));
    Start();
    EXPECT_FALSE(Obj("SaveNotice/Text").ActiveSelf()) << "nothing to tell";

    disk.failWrites = -1;
    Show(PageType::WiningPage);
    const int reward = Obj("Win").GetComponent<WinPage>()->CollectedCoins();
    for (int i = 0; i < 30; ++i) engine.Frame(kDt);
    EXPECT_EQ(Prefs::GetInt(Key::Coins), reward) << "the game plays on with the reward";
    EXPECT_TRUE(Obj("SaveNotice/Text").ActiveSelf());
    Hide(PageType::WiningPage);
    for (int i = 0; i < 30; ++i) engine.Frame(kDt);
    EXPECT_TRUE(Obj("SaveNotice/Text").ActiveSelf()) << "until a write succeeds";

    disk.Heal();
    Prefs::SetInt(Key::CurrentSkin, 1);
    engine.Frame(kDt);
    EXPECT_FALSE(Obj("SaveNotice/Text").ActiveSelf());
    engine.SetPrefs(PrefsStore::InMemory());
    EXPECT_EQ(PrefsStore::Open(dir / "prefs.sqlite3")->GetInt(Key::Coins), reward);
    fs::remove_all(dir);
}

}  // namespace
