// The level counters: advanced one second after a win, wrapping over the build's levels by an
// equality test only, the shown level number never wrapping, both stored at once.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <map>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/store/Prefs.h"
#include "game/framework/data/Key.h"
#include "game/level/GameController.h"
#include "game/timers/Timer.h"

using namespace Platform;

namespace {

// One run of wins in a row on a single engine. Scene 0 is the main scene, so the levels run from 1
// to scenes - 1.
struct WinCase {
    const char* name;
    int scenes;          // in the build, the main scene included
    int storedNext;      // -1: nothing stored
    std::vector<int> next;  // NextLevel after each successive win
};

// Makes a build of empty scenes S0, S1 and so on. The tests here add their controllers by hand and
// need the library for its number of scenes.
std::shared_ptr<SceneLibrary> BuildOf(int scenes) {
    std::map<std::string, std::string> files;
    std::string list;
    for (int i = 0; i < scenes; ++i) {
        const std::string name = "S" + std::to_string(i);
        // The comma goes before each name but the first, so two scenes give ["S0","S1"].
        list += (i ? ",\"" : "\"") + name + "\"";
        files["scenes/" + name + ".json"] = R"({"objects":[]})";
    }
    files["scenes/build.json"] = "{\"scenes\":[" + list + "]}";
    return SceneLibrary::FromFiles(files);
}

}  // namespace

TEST(GameControllerCounters, WinsAdvanceAndWrapOverTheBuild) {
    Log::Console(false);
    // With four scenes the levels are 1 to 3. From an empty store play starts at 1, wins lead to 2
    // and 3, the next would be 4, which equals the number of scenes and goes back to 1, and then 2
    // follows.
    const WinCase cases[] = {
        {"three levels from an empty store", 4, -1, {2, 3, 1, 2}},
        {"one level", 2, -1, {1, 1, 1}},
        // A store written by a build with more levels: played as level 1 (with a warning).
        {"stored beyond the last level counts as level 1", 4, 7, {2, 3, 1}},
        {"stored below the first level counts as level 1", 4, 0, {2, 3}},
        {"stored far beyond", 4, 99999, {2}},
    };
    for (const WinCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Engine engine;
        engine.SetSceneLibrary(BuildOf(c.scenes));
        // Written before the controller exists, since it takes its counters from the store when it
        // comes up.
        if (c.storedNext >= 0) engine.GetPrefs().SetInt(Key::NextLevel, c.storedNext);
        // The timer has an object of its own because the controller switches that object off, as
        // checked below.
        GameObject& clock = engine.CreateObject("Clock");
        auto* timer = clock.AddComponent<Timer>();
        auto* gc = engine.CreateObject("Game").AddComponent<GameController>();
        gc->timer = timer;
        engine.Frame(1.0 / 60);
        ASSERT_EQ(GameController::instance.Get(), gc);
        // A stored value of -1 stands for nothing stored: it also plays level 1, but without the
        // warning, hence the separate test for it further down.
        const bool inBuild = c.storedNext >= 1 && c.storedNext < c.scenes;
        EXPECT_EQ(gc->NextLevel(), inBuild ? c.storedNext : 1);
        const bool warned = log->Contains("stored \"nextLevel\" " + std::to_string(c.storedNext) +
                                          " is not a level of this build (1 to " + std::to_string(c.scenes - 1) +
                                          "); playing level 1");
        EXPECT_EQ(warned, c.storedNext >= 0 && !inBuild);
        EXPECT_EQ(gc->levelUI, 1);
        EXPECT_FALSE(clock.ActiveSelf()) << "the clock is hidden until the level starts";

        // The number shown to the player goes up with every win and does not wrap: with one level,
        // NextLevel stays 1 while this goes 2, 3, 4.
        int shown = 1;
        for (int expected : c.next) {
            if (shown > 1) {
                // The next level's scene brings its own controller, which reads the stored counters.
                engine.DestroyImmediate(&gc->gameObject());
                // The old controller has to be gone first, and at once: one created while another
                // holds the slot does not take it over.
                gc = engine.CreateObject("Game").AddComponent<GameController>();
                gc->timer = timer;
                engine.Frame(1.0 / 60);
            }
            const int before = gc->NextLevel();
            gc->PlayerWin();
            // 57 frames are 0.95 s and the five after them make 62, or 1.033 s. The checks stand
            // on either side of one second, so rounding in the summed frame times can't tip them.
            for (int i = 0; i < 57; ++i) engine.Frame(1.0 / 60);
            EXPECT_EQ(gc->NextLevel(), before) << "not before one second";
            for (int i = 0; i < 5; ++i) engine.Frame(1.0 / 60);
            ++shown;
            EXPECT_EQ(gc->NextLevel(), expected);
            EXPECT_EQ(gc->levelUI, shown);
            // The default of -1 is no valid level, so a value that was not stored can't pass for
            // the expected one.
            EXPECT_EQ(engine.GetPrefs().GetInt(Key::NextLevel, -1), expected);
            EXPECT_EQ(engine.GetPrefs().GetInt(Key::LevelUI, -1), shown);
            // Takes the time since the win to 132 frames, 2.2 s, before the next pass destroys
            // this controller.
            for (int i = 0; i < 70; ++i) engine.Frame(1.0 / 60);
        }
    }
}

TEST(GameControllerCounters, ASecondControllerLeavesTheSlotAlone) {
    Log::Console(false);
    Engine engine;
    engine.SetSceneLibrary(BuildOf(2));
    auto* first = engine.CreateObject("A").AddComponent<GameController>();
    auto* second = engine.CreateObject("B").AddComponent<GameController>();
    // No frame has run yet: the slot is taken as soon as the component is added.
    EXPECT_EQ(GameController::instance.Get(), first);
    engine.DestroyImmediate(&first->gameObject());
    // The slot empties with its owner and is not handed on to the other controller.
    EXPECT_FALSE(GameController::instance);
    EXPECT_TRUE(second->gameObject().ActiveSelf()) << "neither registered nor destroyed";
}

// A shown level number stored at the top of the int range stays there through a win.
TEST(GameControllerCounters, AShownLevelAtTheTopOfTheRangeStaysThere) {
    Log::Console(false);
    Engine engine;
    engine.SetSceneLibrary(BuildOf(4));
    // One more than this would overflow a signed int, which is undefined in C++, so the count has
    // to stop here.
    engine.GetPrefs().SetInt(Key::LevelUI, std::numeric_limits<int>::max());
    auto* timer = engine.CreateObject("Clock").AddComponent<Timer>();
    auto* gc = engine.CreateObject("Game").AddComponent<GameController>();
    gc->timer = timer;
    engine.Frame(1.0 / 60);
    gc->PlayerWin();
    for (int i = 0; i < 65; ++i) engine.Frame(1.0 / 60);
    EXPECT_EQ(gc->levelUI, std::numeric_limits<int>::max());
    EXPECT_EQ(engine.GetPrefs().GetInt(Key::LevelUI), std::numeric_limits<int>::max());
    // The level to play still moves on; the shown number alone is held.
    EXPECT_EQ(gc->NextLevel(), 2);
}

// A store another process keeps locked when a win is stored: a warning, the win counted in memory
// (and paid to the win page), and everything written with the next write once the lock is gone.
// The game never stops for it.
TEST(GameControllerCounters, AWinStoredWhileTheStoreIsLockedIsKeptAndWrittenLater) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("sg_gc_locked_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "prefs.sqlite3";
    {
        LogCapture log;
        Engine engine;
        engine.SetSceneLibrary(BuildOf(4));
        engine.SetPrefs(PrefsStore::Open(file));
        // Stored before the lock is taken, so the 40 coins are already in the file.
        engine.GetPrefs().SetInt(Key::Coins, 40);
        auto* timer = engine.CreateObject("Clock").AddComponent<Timer>();
        auto* gc = engine.CreateObject("Game").AddComponent<GameController>();
        gc->timer = timer;
        engine.Frame(1.0 / 60);

        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        // Takes SQLite's write lock at once without writing anything, so other connections can
        // still read but their writes are turned away.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        gc->PlayerWin();
        for (int i = 0; i < 65; ++i) engine.Frame(1.0 / 60);
        EXPECT_EQ(gc->NextLevel(), 2);
        EXPECT_EQ(gc->levelUI, 2);
        int reward = 0;
        // The amount is whatever the win paid, so the checks compare with 40 + reward and not with
        // a fixed sum.
        EXPECT_TRUE(gc->TakeReward(reward));
        EXPECT_EQ(engine.GetPrefs().GetInt(Key::Coins), 40 + reward) << "reads see the kept win";
        // The counters and the coins of the win wait together as one batch.
        EXPECT_EQ(engine.GetPrefs().KeptBatches(), 1u);
        bool warned = false;
        for (const LogLine& line : log->lines)
            warned |= line.level == LogLevel::Warning && line.text.find(file.string()) != std::string::npos &&
                      line.text.find("kept in memory") != std::string::npos;
        EXPECT_TRUE(warned);

        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // Any later write will do: it takes the waiting batch to the file along with its own
        // value.
        Prefs::SetInt(Key::CurrentSkin, 1);
        EXPECT_EQ(engine.GetPrefs().KeptBatches(), 0u);
        // The engine moves to another store, and the file is opened afresh, so the values below
        // come from disk and not from the first store's memory.
        engine.SetPrefs(PrefsStore::InMemory());
        auto stored = PrefsStore::Open(file);
        EXPECT_EQ(stored->GetInt(Key::NextLevel), 2);
        EXPECT_EQ(stored->GetInt(Key::LevelUI), 2);
        EXPECT_EQ(stored->GetInt(Key::Coins), 40 + reward);
        EXPECT_EQ(stored->GetInt(Key::CurrentSkin), 1);
    }
    fs::remove_all(dir);
}
