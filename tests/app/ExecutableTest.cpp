// The executable's contract: exit statuses, messages, and what it leaves in the data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Prefs.h"
#include "support/Shell.h"

namespace fs = std::filesystem;

namespace {

RunResult Stopgo(const std::string& args) { return Shell(std::string(SG_STOPGO) + " " + args); }

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ExecutableTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("stopgo-exe-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ExecutableTest, BadCommandLinesExitTwoAndWriteNothing) {
    const char* cases[] = {"--bogus", "--headless --frames", "--headless --frames -3", "--headless --seed x1",
                           "--headless --sim-seconds nan", "--frames 3 --sim-seconds 1", "prefs --headless"};
    for (const char* c : cases) {
        const fs::path data = dir / "data";
        RunResult r = Stopgo(std::string(c) + " --data-dir " + data.string());
        EXPECT_EQ(r.status, 2) << c << "\n" << r.out;
        EXPECT_NE(r.out.find("usage: stopgo"), std::string::npos) << c;
        EXPECT_FALSE(fs::exists(data)) << c;
    }
    EXPECT_NE(Stopgo("--frames 1x").out.find("option --frames: '1x' is not a valid number"), std::string::npos);
}

TEST_F(ExecutableTest, HeadlessRunOpensTheStoreAndPrefsListsItSorted) {
    // A scene of its own, so what the game stores at start-up does not enter the listing.
    const fs::path assets = dir / "assets";
    fs::create_directories(assets / "scenes");
    std::ofstream(assets / "scenes/build.json") << R"({"scenes":["Empty"]})";
    std::ofstream(assets / "scenes/Empty.json") << R"({"objects":[{"name":"Nothing"}]})";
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
    r = Stopgo("--headless --frames 1 --data-dir " + (dir / "d2").string() + " --assets " + assets.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Broken.json: object 'A': unknown component type 'NoSuchThing'"), std::string::npos) << r.out;
}

// Every scene of the build list is checked before the first frame: a broken second level is
// refused at start-up with its file, before the data directory is touched.
TEST_F(ExecutableTest, EverySceneOfTheBuildIsCheckedAtStartUp) {
    struct Case {
        const char* level2;  // null: the file is missing
        const char* message;
    } cases[] = {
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
        std::ofstream(assets / "scenes/build.json") << R"({"scenes":["Start","Level2"]})";
        std::ofstream(assets / "scenes/Start.json") << R"({"objects":[{"name":"Menu"}]})";
        if (c.level2) std::ofstream(assets / "scenes/Level2.json") << c.level2;
        const fs::path data = dir / "data";
        RunResult r = Stopgo("--headless --frames 1 --data-dir " + data.string() + " --assets " + assets.string());
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(data)) << r.out;
    }
}

}  // namespace

