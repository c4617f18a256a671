// The level-group progress bar through the frame loop and the prefs store: numbers, lock and
// unlock sprites and fill over a group, the move to the next group, the stored counters across a
// restart and on quit, and a stored reached count above the number of holders.
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/store/Prefs.h"
#include "engine/ui/UI.h"
#include "game/level/GameController.h"
#include "game/menu/LevelProgress.h"
#include "game/timers/Timer.h"

using namespace Platform;
using nlohmann::json;

namespace {

const std::string kLock = "sprites/lock.png";
const std::string kUnlock = "sprites/unlock.png";
const std::string kCurrent = "sprites/current.png";

// A bar and `holders` holder images along it, each with its number text in a child.
// With `current`, the holder of the level being played has a sprite of its own.
json ProgressScene(int holders, bool current = false) {
    json children = json::array({{{"name", "Bar"},
                                  {"components", json::array({{{"type", "RectTransform"}},
                                                              {{"type", "Image"}, {"fields", {{"type", "Filled"}, {"fillAmount", 0.6}}}}})}}});
    json refs = json::array();
    for (int i = 0; i < holders; ++i) {
        const std::string name = "Holder" + std::to_string(i);
        children.push_back({{"name", name},
                            {"components", json::array({{{"type", "RectTransform"}}, {{"type", "Image"}, {"fields", {{"sprite", kLock}}}}})},
                            {"children", json::array({{{"name", "Number"},
                                                       {"components", json::array({{{"type", "RectTransform"}}, {{"type", "Text"}}})}}})}});
        refs.push_back("Canvas/Progress/" + name);
    }
    json fields = {{"progressBar", "Canvas/Progress/Bar"}, {"unlockSprite", kUnlock}, {"lockSprite", kLock}, {"LevelHolders", refs}};
    if (current) fields["currentSprite"] = kCurrent;
    return {{"objects",
             json::array({{{"name", "Canvas"},
                           {"components", json::array({{{"type", "Canvas"}}})},
                           {"children", json::array({{{"name", "Progress"},
                                                      {"components", json::array({{{"type", "RectTransform"}}, {{"type", "LevelProgress"}, {"fields", fields}}})},
                                                      {"children", children}}})}}})}};
}

class LevelProgressTest : public ::testing::Test {
protected:
    void SetUp() override { Log::Console(false); }

    // Loads (or reloads: a restart of the menu) the scene with `holders` holders.
    void Load(int holders, bool current = false) {
        engine.SetSceneLibrary(SceneLibrary::FromFiles(
            {{"scenes/build.json", R"({"scenes":["Menu"]})"}, {"scenes/Menu.json", ProgressScene(holders, current).dump()}}));
        engine.LoadSceneNow(0);
        engine.Frame(1.0 / 60.0);
        bar = engine.Find("Progress")->GetComponent<LevelProgress>();
        n = holders;
    }
    Image& Holder(int i) { return *engine.Find("Holder" + std::to_string(i))->GetComponent<Image>(); }
    std::vector<std::string> Numbers() {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(Holder(i).GetComponentInChildren<Text>()->text);
        return out;
    }
    std::vector<std::string> Expected(int first) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(std::to_string(static_cast<long long>(first) + i));
        return out;
    }
    int Unlocked() {
        int count = 0;
        for (int i = 0; i < n; ++i) count += Holder(i).sprite.path == kUnlock;
        return count;
    }
    // The first `count` holders unlocked, the rest locked.
    void ExpectUnlockedPrefix(int count) {
        for (int i = 0; i < n; ++i) EXPECT_EQ(Holder(i).sprite.path, i < count ? kUnlock : kLock) << "holder " << i;
    }
    float Fill() { return engine.Find("Bar")->GetComponent<Image>()->FillAmount(); }
    void ExpectStored(int first, int reached, float progress) {
        EXPECT_EQ(Prefs::GetInt("FirstLevelInGroup", -1), first);
        EXPECT_EQ(Prefs::GetInt("ReachLevelInGroup", -1), reached);
        EXPECT_FLOAT_EQ(Prefs::GetFloat("progress", -1.f), progress);
    }

    Engine engine;
    LevelProgress* bar = nullptr;
    int n = 0;
};

TEST_F(LevelProgressTest, AFirstStartShowsTheFirstGroupWithOnlyTheFirstHolderUnlockedAndAnEmptyBar) {
    Load(5);
    EXPECT_EQ(LevelProgress::instance.Get(), bar);
    EXPECT_EQ(Numbers(), Expected(1));
    ExpectUnlockedPrefix(1);
    EXPECT_FLOAT_EQ(Fill(), 0.f);
    // Nothing is written until a level counts or the application quits.
    EXPECT_FALSE(Prefs::HasKey("FirstLevelInGroup"));
    engine.Quit();
    ExpectStored(1, 1, 0.f);
}

// A win stores the bar's step in the commit of its counters and reward, so a crash before the win
// page's continue loses none of it; that continue then shows the step and counts nothing more.
TEST_F(LevelProgressTest, AWinStoresItsStepWithItsCountersAndContinueOnlyShowsIt) {
    Load(5);
    auto* timer = engine.CreateObject("Clock").AddComponent<Timer>();
    auto* game = engine.CreateObject("Game").AddComponent<GameController>();
    game->timer = timer;
    engine.Frame(1.0 / 60.0);
    game->PlayerWin();
    for (int i = 0; i < 65; ++i) engine.Frame(1.0 / 60.0);
    EXPECT_EQ(Prefs::GetInt("levelUi"), 2);
    ExpectStored(1, 2, 0.25f);
    EXPECT_FLOAT_EQ(Fill(), 0.f) << "shown at continue";
    bar->SetLevelProgress();
    ExpectStored(1, 2, 0.25f);
    EXPECT_FLOAT_EQ(Fill(), 0.25f);
    ExpectUnlockedPrefix(2);
    bar->SetLevelProgress();  // with no win before it: counts, as bound
    ExpectStored(1, 3, 0.5f);
}

TEST_F(LevelProgressTest, EachLevelUnlocksTheNextHolderAndTheGroupMovesOnPastTheLast) {
    Load(5);
    const float fills[] = {0.25f, 0.5f, 0.75f, 1.f};
    for (int call = 1; call <= 4; ++call) {
        SCOPED_TRACE(call);
        bar->SetLevelProgress();
        EXPECT_FLOAT_EQ(Fill(), fills[call - 1]);
        ExpectUnlockedPrefix(call + 1);
        EXPECT_EQ(Numbers(), Expected(1));
        ExpectStored(1, call + 1, fills[call - 1]);
    }
    // The fifth: past the last holder. Numbers move up by 5, exactly one holder unlocked, empty bar.
    bar->SetLevelProgress();
    EXPECT_EQ(Numbers(), Expected(6));
    ExpectUnlockedPrefix(1);
    EXPECT_FLOAT_EQ(Fill(), 0.f);
    ExpectStored(6, 1, 0.f);

    // A restart shows the same again, and the next group carries on from there.
    bar->SetLevelProgress();
    bar->SetLevelProgress();
    Load(5);
    EXPECT_EQ(Numbers(), Expected(6));
    ExpectUnlockedPrefix(3);
    EXPECT_FLOAT_EQ(Fill(), 0.5f);
    for (int call = 0; call < 3; ++call) bar->SetLevelProgress();
    EXPECT_EQ(Numbers(), Expected(11));
    ExpectUnlockedPrefix(1);
    ExpectStored(11, 1, 0.f);
}

// The level being played is not shown as finished: its holder has the current sprite, the ones
// before it the unlock sprite, from a first start, through a group, into the next and after a restart.
TEST_F(LevelProgressTest, TheHolderOfTheLevelBeingPlayedShowsTheCurrentSpriteNotTheFinishedOne) {
    Load(5, true);
    auto expectCurrentAt = [&](int current) {
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(Holder(i).sprite.path, i < current ? kUnlock : i == current ? kCurrent : kLock) << "holder " << i;
    };
    expectCurrentAt(0);
    for (int call = 1; call <= 4; ++call) {
        SCOPED_TRACE(call);
        bar->SetLevelProgress();
        expectCurrentAt(call);
    }
    bar->SetLevelProgress();  // on to the next group: its first level is the one being played
    expectCurrentAt(0);
    bar->SetLevelProgress();
    Load(5, true);
    expectCurrentAt(1);
}

TEST_F(LevelProgressTest, WithMoreThanFiveHoldersTheFillPassesOneBeforeTheGroupChanges) {
    Load(7);
    for (int call = 0; call < 5; ++call) bar->SetLevelProgress();
    ExpectStored(1, 6, 1.25f);  // not clamped
    EXPECT_FLOAT_EQ(Fill(), 1.f);
    ExpectUnlockedPrefix(6);
    bar->SetLevelProgress();
    ExpectStored(1, 7, 1.5f);
    ExpectUnlockedPrefix(7);
    bar->SetLevelProgress();
    ExpectStored(8, 1, 0.f);
    EXPECT_EQ(Numbers(), Expected(8));
    ExpectUnlockedPrefix(1);
}

TEST_F(LevelProgressTest, QuittingStoresOnlyWhatTheStoreLacks) {
    Load(5);
    bar->SetLevelProgress();
    // Something else (another copy of the game) changed the store since: quitting never writes the
    // bar's older values over it, and fills in only what is missing.
    Prefs::SetInt("ReachLevelInGroup", 4);
    Prefs::DeleteKey("progress");
    engine.Quit();
    ExpectStored(1, 4, 0.25f);
}

TEST_F(LevelProgressTest, AStoredReachedCountAboveTheHolderCountMarksEveryHolderAndNoMore) {
    // Saved with more holders than the menu has now.
    Prefs::SetInt("FirstLevelInGroup", 8);
    Prefs::SetInt("ReachLevelInGroup", 7);
    Prefs::SetFloat("progress", 1.5f);
    Load(3);
    EXPECT_EQ(Numbers(), Expected(8));
    ExpectUnlockedPrefix(3);
    EXPECT_FLOAT_EQ(Fill(), 1.f);
    EXPECT_EQ(bar->ReachLevelInGroup(), 7);  // kept as stored: the next level completes the group
    engine.Quit();
    ExpectStored(8, 7, 1.5f);

    bar->SetLevelProgress();
    EXPECT_EQ(Numbers(), Expected(11));
    ExpectUnlockedPrefix(1);
    EXPECT_FLOAT_EQ(Fill(), 0.f);
    ExpectStored(11, 1, 0.f);
}

// Counters stored at the top of the int range stay there instead of overflowing: the group's
// numbers are shown past it, and completing the group keeps the first level at the top.
TEST_F(LevelProgressTest, CountersAtTheTopOfTheRangeStayThere) {
    constexpr int kTop = std::numeric_limits<int>::max();
    Prefs::SetInt("FirstLevelInGroup", kTop - 1);
    Prefs::SetInt("ReachLevelInGroup", kTop);
    Load(5);
    EXPECT_EQ(Numbers(), Expected(kTop - 1));
    ExpectUnlockedPrefix(5);
    bar->SetLevelProgress();
    ExpectStored(kTop, 1, 0.f);
    EXPECT_EQ(Numbers(), Expected(kTop));
    ExpectUnlockedPrefix(1);
    bar->SetLevelProgress();
    ExpectStored(kTop, 2, 0.25f);
}

TEST_F(LevelProgressTest, TheBoundOperationCountsALevel) {
    Load(5);
    const OpInfo* op = Registry::Find("LevelProgress")->FindOp("SetLevelProgress");
    ASSERT_NE(op, nullptr);
    op->call(*bar, OpArg{});
    ExpectStored(1, 2, 0.25f);
    EXPECT_EQ(Unlocked(), 2);
}

}  // namespace
