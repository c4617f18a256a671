// The level counters: advanced one second after a win, wrapping over the build's levels by an
// equality test only, the shown level number never wrapping, both stored at once.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "level/GameController.h"
#include "level/Key.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneData.h"
#include "timers/Timer.h"

using namespace Platform;

namespace {

// Plays series of wins against small in-memory builds and checks the controller's counters and the
// stored preferences after each one. A row of the table gives the build's size, what the store
// holds beforehand and the level expected after every win. Each row gets its own engine, so
// nothing stored carries over. A separate test covers two controllers competing for the shared
// instance.
struct WinCase {
    const char* name;
    int scenes;          // in the build, the main scene included
    int storedNext;      // -1: nothing stored
    std::vector<int> next;  // NextLevel after each successive win
};

// Makes empty scenes S0, S1 and so on. Scene 0 is the main one, so a build of 4 has the levels 1
// to 3.
std::shared_ptr<SceneLibrary> BuildOf(int scenes) {
    std::map<std::string, std::string> files;
    std::string list;
    for (int i = 0; i < scenes; ++i) {
        const std::string name = "S" + std::to_string(i);
        list += (i ? ",\"" : "\"") + name + "\"";
        files["scenes/" + name + ".json"] = R"({"objects":[]})";
    }
    files["scenes/build.json"] = "{\"scenes\":[" + list + "]}";
    return SceneLibrary::FromFiles(files);
}

}  // namespace

TEST(GameControllerCounters, WinsAdvanceAndWrapOverTheBuild) {
    Log::Console(false);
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
        // A negative value writes nothing, which leaves the key absent rather than stored as -1.
        if (c.storedNext >= 0) engine.GetPrefs().SetInt(Key::NextLevel, c.storedNext);
        GameObject& clock = engine.CreateObject("Clock");
        auto* timer = clock.AddComponent<Timer>();
        auto* gc = engine.CreateObject("Game").AddComponent<GameController>();
        gc->timer = timer;
        engine.Frame(1.0 / 60);
        ASSERT_EQ(GameController::instance.Get(), gc);
        // With 4 scenes, 1 to 3 are accepted; 0 is the main scene, and 7 or 99999 lie past the
        // end. An absent value also gives level 1, but without the warning.
        const bool inBuild = c.storedNext >= 1 && c.storedNext < c.scenes;
        EXPECT_EQ(gc->NextLevel(), inBuild ? c.storedNext : 1);
        const bool warned = log->Contains("stored \"nextLevel\" " + std::to_string(c.storedNext) +
                                          " is not a level of this build (1 to " + std::to_string(c.scenes - 1) +
                                          "); playing level 1");
        EXPECT_EQ(warned, c.storedNext >= 0 && !inBuild);
        EXPECT_EQ(gc->levelUI, 1);
        EXPECT_FALSE(clock.ActiveSelf()) << "the clock is hidden until the level starts";

        int shown = 1;
        for (int expected : c.next) {
            const int before = gc->NextLevel();
            gc->PlayerWin();
            // 57 frames are 0.95 s and the 5 below make 1.03 s, so the one-second mark is
            // bracketed with a few frames to spare on either side.
            for (int i = 0; i < 57; ++i) engine.Frame(1.0 / 60);
            EXPECT_EQ(gc->NextLevel(), before) << "not before one second";
            for (int i = 0; i < 5; ++i) engine.Frame(1.0 / 60);
            ++shown;
            EXPECT_EQ(gc->NextLevel(), expected);
            // With three levels the next level goes 2, 3, 1, 2 while the shown number goes 2, 3,
            // 4, 5.
            EXPECT_EQ(gc->levelUI, shown);
            // The default of -1 tells a missing key from a stored level.
            EXPECT_EQ(engine.GetPrefs().GetInt(Key::NextLevel, -1), expected);
            EXPECT_EQ(engine.GetPrefs().GetInt(Key::LevelUI, -1), shown);
            // Lets more than another second pass, so that a second advance from the same win would
            // upset the numbers of the next round.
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
    EXPECT_EQ(GameController::instance.Get(), first);
    engine.DestroyImmediate(&first->gameObject());
    // The slot empties with its owner, and the second controller does not move up into it.
    EXPECT_FALSE(GameController::instance);
    EXPECT_TRUE(second->gameObject().ActiveSelf()) << "neither registered nor destroyed";
}
