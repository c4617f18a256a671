// The executable's contract: exit statuses, messages, and what it leaves in the data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sqlite3.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/store/Prefs.h"
#include "support/Shell.h"

namespace fs = std::filesystem;

namespace {

// The arguments are pasted unquoted into one command string, so a single call can carry several
// options, and the paths passed in must hold no spaces.
RunResult Stopgo(const std::string& args) { return Shell(std::string(SG_STOPGO) + " " + args); }

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened yields an
// empty string rather than an error, so a missing file shows up as a mismatch against non-empty
// content.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives each test an empty folder of its own, used either as the data directory itself or as the
// parent of assets and data folders.
class ExecutableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep tests that run at the same time out of
        // each other's folders.
        dir = fs::temp_directory_path() / ("stopgo-exe-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that died before TearDown may have left a folder of
        // this name behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // GoogleTest calls this after a failed ASSERT too, so an early return from a test body still
    // cleans up.
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ExecutableTest, BadCommandLinesExitTwoAndWriteNothing) {
    const char* cases[] = {"--bogus", "--headless --frames", "--headless --frames -3", "--headless --seed x1",
                           "--headless --sim-seconds nan", "--frames 3 --sim-seconds 1", "prefs --headless",
                           "--headless --frame-seconds 0", "--headless --frame-seconds -0.1",
                           "--headless --frame-seconds 0.0005", "--headless --frame-seconds 0.5",
                           "--headless --frame-seconds inf", "--headless --frame-seconds 1/0",
                           "--window-size 540", "--window-size 540x", "--window-size x960", "--window-size 99x960",
                           "--window-size 540x16385", "--window-size 540x960x2", "--window-size -540x960"};
    for (const char* c : cases) {
        const fs::path data = dir / "data";
        RunResult r = Stopgo(std::string(c) + " --data-dir " + data.string());
        EXPECT_EQ(r.status, 2) << c << "\n" << r.out;
        // One line naming the fault and where to look, not the whole usage.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << c << "\n" << r.out;
        EXPECT_NE(r.out.find("(try stopgo --help)"), std::string::npos) << c << "\n" << r.out;
        EXPECT_FALSE(fs::exists(data)) << c;
    }
    EXPECT_NE(Stopgo("--frames 1x").out.find("option --frames: '1x' is not a whole number"), std::string::npos);
    EXPECT_NE(Stopgo("--frame-seconds 0.5").out.find("option --frame-seconds: '0.5' is out of range (0.001 to 1/3 s)"),
              std::string::npos);
    EXPECT_NE(Stopgo("--window-size 99x960").out.find("option --window-size: '99x960' is out of range"), std::string::npos);
}

TEST_F(ExecutableTest, HeadlessRunOpensTheStoreAndPrefsListsItSorted) {
    // A scene of its own, so what the game stores at start-up does not enter the listing.
    const fs::path assets = dir / "assets";
    fs::create_directories(assets / "scenes");
    std::ofstream(assets / "scenes/build.json") << R"({"scenes":["Empty","Level"]})";
    std::ofstream(assets / "scenes/Empty.json") << R"({"objects":[{"name":"Nothing"}]})";
    std::ofstream(assets / "scenes/Level.json") << R"({"objects":[]})";
    RunResult r = Stopgo("--headless --frames 30 --assets " + assets.string() + " --data-dir " + dir.string() +
                         " --log " + (dir / "log.txt").string());
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(fs::exists(dir / "prefs.sqlite3"));
    {
        auto store = Platform::PrefsStore::Open(dir / "prefs.sqlite3");
        store->SetInt("nextLevel", 3);
        store->SetFloat("progress", 0.5f);
        store->SetInt("coins", 250);
    }
    r = Stopgo("prefs --data-dir " + dir.string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "coins=250\nnextLevel=3\nprogress=0.5\n");
}

TEST_F(ExecutableTest, UnreadableStoreAndBadScenesExitOneLeavingFilesAsTheyWere) {
    const std::string garbage = "this is not a database\n";
    std::ofstream(dir / "prefs.sqlite3") << garbage;
    RunResult r = Stopgo("--headless --frames 1 --data-dir " + dir.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find((dir / "prefs.sqlite3").string()), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir / "prefs.sqlite3"), garbage);
    EXPECT_EQ(Stopgo("prefs --data-dir " + dir.string()).status, 1);

    const fs::path assets = dir / "assets";
    fs::create_directories(assets / "scenes");
    std::ofstream(assets / "scenes/build.json") << R"({"scenes":["Broken"]})";
    std::ofstream(assets / "scenes/Broken.json") << R"({"objects":[{"name":"A","components":[{"type":"NoSuchThing"}]}]})";
    // A separate data directory is needed: the unreadable store still in dir would also give
    // status 1 and hide what the scene does.
    r = Stopgo("--headless --frames 1 --data-dir " + (dir / "d2").string() + " --assets " + assets.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Broken.json: object 'A': unknown component type 'NoSuchThing'"), std::string::npos) << r.out;
}

// Every scene of the build list is checked before the first frame: a broken second level is
// refused at start-up with its file, before the data directory is touched. So are hostile values
// that would hang the game or make it bloat (a tween too short to step through, counts that size
// memory or work), and a build with no level at all.
TEST_F(ExecutableTest, EverySceneOfTheBuildIsCheckedAtStartUp) {
    struct Case {
        const char* level2;  // null: the file is missing
        const char* message;
        const char* build = R"({"scenes":["Start","Level2"]})";
    } cases[] = {
        {R"({"objects":[{"name":"A","components":[{"type":"ScaleAnimation","fields":{"duration":1e-10,"loops":-1}}]}]})",
         "scenes/Level2.json: object 'A': component ScaleAnimation, field duration: 1e-10 is out of range"},
        {R"({"objects":[{"name":"A","components":[{"type":"RotationAnimation","fields":{"duration":0,"loops":2147483647}}]}]})",
         "component RotationAnimation, field loops: 2147483647 is out of range"},
        {R"({"objects":[{"name":"A","components":[{"type":"ParticleSystem","fields":{"emissionRate":1e30}}]}]})",
         "component ParticleSystem, field emissionRate: "},
        {R"({"objects":[{"name":"A","components":[{"type":"RewardFlight","fields":{"coins":2147483647}}]}]})",
         "component RewardFlight, field coins: 2147483647 is out of range"},
        {R"({"objects":[]})", "scenes/build.json: \"scenes\" lists no level after the start scene",
         R"({"scenes":["Start"]})"},
        {nullptr, "scenes/Level2.json: no such scene file"},
        {R"({"objects":[{"name":"A",}]})", "scenes/Level2.json:1:25: malformed JSON"},
        {R"({"objects":[{"name":"A","components":[{"type":"Animator","fields":{"nope":1}}]}]})",
         "scenes/Level2.json: object 'A': component Animator: unknown field 'nope'"},
        {R"({"objects":[{"name":"A","template":"templates/gone.json"}]})",
         "scenes/Level2.json: object 'A': template: "},
    };
    for (const Case& c : cases) {
        const fs::path assets = dir / "assets";
        fs::remove_all(assets);
        fs::create_directories(assets / "scenes");
        std::ofstream(assets / "scenes/build.json") << c.build;
        std::ofstream(assets / "scenes/Start.json") << R"({"objects":[{"name":"Menu"}]})";
        if (c.level2) std::ofstream(assets / "scenes/Level2.json") << c.level2;
        const fs::path data = dir / "data";
        RunResult r = Stopgo("--headless --frames 1 --data-dir " + data.string() + " --assets " + assets.string());
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(data)) << r.out;
    }
}

// `stopgo prefs` where the data folder is not a folder: exit 1 naming it, never an empty listing.
TEST_F(ExecutableTest, PrefsOnADataFolderThatIsNoFolderExitsOneWithItsPath) {
    std::ofstream(dir / "file") << "x";
    // The link's target does not exist, and fs::exists follows links, so a plain existence test
    // would take this for a folder not yet made, the case that exits 0 below.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    for (const char* name : {"file", "dangling"}) {
        RunResult r = Stopgo("prefs --data-dir " + (dir / name).string());
        EXPECT_EQ(r.status, 1) << name << "\n" << r.out;
        EXPECT_NE(r.out.find("data directory " + (dir / name).string() + ": "), std::string::npos) << r.out;
    }
    EXPECT_EQ(Stopgo("prefs --data-dir " + (dir / "none").string()).status, 0) << "nothing stored yet";
    EXPECT_FALSE(fs::exists(dir / "none"));
}

// A damaged store stops the game with its path and is left as it was; `stopgo prefs --repair`
// moves it aside, prints both names, and the game then starts on a fresh store.
TEST_F(ExecutableTest, ADamagedStoreIsRefusedAndRepairMovesItAside) {
    {
        auto store = Platform::PrefsStore::Open(dir / "prefs.sqlite3");
        for (int i = 0; i < 300; ++i) store->SetInt("key" + std::to_string(i), i);
    }
    const std::string cut = ReadFile(dir / "prefs.sqlite3").substr(0, 6000);
    std::ofstream(dir / "prefs.sqlite3", std::ios::binary | std::ios::trunc) << cut;
    const std::string file = (dir / "prefs.sqlite3").string();
    for (const std::string args : {"--headless --frames 1", "prefs"}) {
        RunResult r = Stopgo(args + " --data-dir " + dir.string());
        EXPECT_EQ(r.status, 1) << args << "\n" << r.out;
        EXPECT_NE(r.out.find("prefs store " + file + ": "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("start a fresh store, run: stopgo prefs --repair --data-dir " + dir.string() + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(ReadFile(file), cut);
        EXPECT_FALSE(fs::exists(file + "-wal") || fs::exists(file + "-shm")) << args;
    }
    RunResult r = Stopgo("prefs --repair --data-dir " + dir.string());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string first = r.out.substr(0, r.out.find('\n'));
    ASSERT_EQ(first.rfind("moved the damaged store " + file + " to ", 0), 0u) << r.out;
    const std::string movedTo = first.substr(first.rfind(" to ") + 4);
    EXPECT_EQ(movedTo.rfind(file + ".damaged-", 0), 0u) << movedTo;
    EXPECT_EQ(ReadFile(movedTo), cut) << movedTo;
    EXPECT_NE(r.out.find("started a fresh store at " + file + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(Stopgo("prefs --data-dir " + dir.string()).status, 0);
    r = Stopgo("prefs --repair --data-dir " + dir.string());
    EXPECT_EQ(r.out, "the store " + file + " is sound; nothing to repair\n");
}

// A repair where nothing is stored says so and makes nothing, in a folder or none.
TEST_F(ExecutableTest, RepairWithoutAStoreSaysSoAndMakesNone) {
    for (const fs::path& data : {dir, dir / "none"}) {
        RunResult r = Stopgo("prefs --repair --data-dir " + data.string());
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "no store at " + (data / "prefs.sqlite3").string() + "; nothing to repair\n");
        EXPECT_FALSE(fs::exists(data / "prefs.sqlite3"));
    }
    EXPECT_FALSE(fs::exists(dir / "none"));
}

// A store another process keeps locked is found at start-up, not at the first win.
TEST_F(ExecutableTest, AStoreThatCannotBeWrittenStopsTheStartWithItsPath) {
    const fs::path file = dir / "prefs.sqlite3";
    // The store is a temporary, gone at the end of this statement, before the second connection
    // takes its lock.
    Platform::PrefsStore::Open(file)->SetInt("coins", 3);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, and keeps it
    // while the game runs. Closing the connection rolls the transaction back and releases it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    RunResult r = Stopgo("--headless --frames 1 --data-dir " + dir.string());
    sqlite3_close(other);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("prefs store " + file.string() + ": cannot write"), std::string::npos) << r.out;
}

// A stored level this build does not have: level 1 is played, with a warning, and the rest of the
// store is kept.
TEST_F(ExecutableTest, AStoredLevelOutsideTheBuildPlaysLevelOne) {
    // One past the last level: the build list holds the start scene and then the levels.
    const int pastTheLast = static_cast<int>(nlohmann::json::parse(ReadFile(fs::path(SG_ASSETS) / "scenes/build.json"))
                                                 .at("scenes")
                                                 .size());
    for (int stored : {0, pastTheLast, 99999, -1}) {
        SCOPED_TRACE(stored);
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            auto store = Platform::PrefsStore::Open(dir / "prefs.sqlite3");
            store->SetInt("nextLevel", stored);
            store->SetInt("coins", 500);
        }
        RunResult r = Stopgo("--headless --bot win --levels 1 --seed 3 --data-dir " + dir.string() + " --log " +
                             (dir / "log.txt").string());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("level 1 scene 1: won"), std::string::npos) << r.out;
        EXPECT_NE(ReadFile(dir / "log.txt").find("warning\tstored \"nextLevel\" " + std::to_string(stored) +
                                                 " is not a level of this build"),
                  std::string::npos);
        auto store = Platform::PrefsStore::Open(dir / "prefs.sqlite3");
        EXPECT_EQ(store->GetInt("nextLevel"), 2);
        EXPECT_GT(store->GetInt("coins"), 500) << "kept, and the reward paid in";
    }
}

// Analytics is telemetry: a data folder where analytics.jsonl cannot be written plays on.
TEST_F(ExecutableTest, AnAnalyticsFileThatCannotBeWrittenPlaysOn) {
    // A directory cannot be opened for writing even by root, whereas removed write permission
    // would not stop root.
    fs::create_directories(dir / "analytics.jsonl");  // a folder where the file should be
    RunResult r = Stopgo("--headless --bot win --levels 1 --seed 3 --data-dir " + dir.string());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("level 1 scene 1: won"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("analytics " + (dir / "analytics.jsonl").string()), std::string::npos) << r.out;
}

}  // namespace

