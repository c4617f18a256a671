// The bots, run as a player would run the game: the real executable, headless, from a fresh data
// directory, playing through the screens. What they print, what the store and the analytics file
// hold afterwards, and what the log says, must agree with the outcomes they report.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/Bot.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct RunResult {
    int status = -1;
    std::string out;  // stdout only: the summary lines
    std::string err;
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The executable with `args`, run under `wrapper` (a command that runs another) when given.
RunResult Stopgo(const std::string& args, const fs::path& errFile, const std::string& wrapper = "") {
    const std::string cmd = wrapper + std::string(SG_STOPGO) + " " + args + " 2>" + errFile.string();
    FILE* p = popen(cmd.c_str(), "r");
    RunResult r;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = ReadFile(errFile);
    return r;
}

// One summary line, read back.
struct Line {
    int level, scene;
    bool won;
    double seconds;
    int reward, wallet;
};

std::vector<Line> Parse(const std::string& out) {
    static const std::regex re(
        R"(^level (\d+) scene (\d+): (won|lost) after (\d+\.\d) s, reward (\d+) coins, wallet (\d+)$)");
    std::vector<Line> lines;
    std::istringstream in(out);
    std::string s;
    while (std::getline(in, s)) {
        std::smatch m;
        if (!std::regex_match(s, m, re)) {
            ADD_FAILURE() << "not a summary line: '" << s << "'";
            continue;
        }
        lines.push_back({std::stoi(m[1]), std::stoi(m[2]), m[3] == "won", std::stod(m[4]), std::stoi(m[5]),
                         std::stoi(m[6])});
    }
    return lines;
}

std::map<std::string, std::string> ParsePrefs(const std::string& out) {
    std::map<std::string, std::string> kv;
    std::istringstream in(out);
    std::string s;
    while (std::getline(in, s))
        if (auto eq = s.find('='); eq != std::string::npos) kv[s.substr(0, eq)] = s.substr(eq + 1);
    return kv;
}

std::vector<json> Analytics(const fs::path& dataDir) {
    std::vector<json> events;
    std::istringstream in(ReadFile(dataDir / "analytics.jsonl"));
    std::string s;
    while (std::getline(in, s)) events.push_back(json::parse(s));
    return events;
}

// What the level designers chose, read from the scene data the bot plays: the build list and the
// authored fields of a level's light cycle and clock.
class Assets {
public:
    explicit Assets(fs::path root) : m_root(std::move(root)) {
        m_scenes = json::parse(ReadFile(m_root / "scenes/build.json")).at("scenes").get<std::vector<std::string>>();
    }
    int SceneCount() const { return static_cast<int>(m_scenes.size()); }
    // The first value of `field` on a component `type` in the level scene `index` (templates
    // placed in it included, with their overrides), if authored there.
    std::optional<double> Field(int index, const std::string& type, const std::string& field) const {
        const json scene = json::parse(ReadFile(m_root / "scenes" / (m_scenes.at(index) + ".json")));
        for (const json& o : scene.at("objects"))
            if (auto v = Find(o, type, field)) return v;
        return std::nullopt;
    }

private:
    std::optional<double> Find(const json& o, const std::string& type, const std::string& field) const {
        if (o.contains("set"))
            for (const json& s : o["set"])
                if (s.value("component", "") == type && s.contains("fields") && s["fields"].contains(field))
                    return s["fields"][field].get<double>();
        if (o.contains("template")) {
            const json t = json::parse(ReadFile(m_root / o["template"].get<std::string>()));
            if (auto v = Find(t, type, field)) return v;
        }
        if (o.contains("components"))
            for (const json& c : o["components"])
                if (c.value("type", "") == type && c.contains("fields") && c["fields"].contains(field))
                    return c["fields"][field].get<double>();
        if (o.contains("children"))
            for (const json& ch : o["children"])
                if (auto v = Find(ch, type, field)) return v;
        return std::nullopt;
    }
    fs::path m_root;
    std::vector<std::string> m_scenes;
};

class BotTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / ("stopgo-bot-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A bot's run from a fresh data directory `data` (under the test's folder).
    RunResult Play(const fs::path& assets, const std::string& bot, int levels, const std::string& data, int seed = 11,
                   const std::string& extra = "") {
        return Stopgo("--headless --bot " + bot + " --levels " + std::to_string(levels) + " --seed " +
                          std::to_string(seed) + extra + " --assets " + assets.string() + " --data-dir " +
                          (dir / data).string() + " --log " + (dir / (data + ".log")).string(),
                      dir / (data + ".err"));
    }
    std::map<std::string, std::string> Prefs(const std::string& data) {
        return ParsePrefs(Stopgo("prefs --data-dir " + (dir / data).string(), dir / "prefs.err").out);
    }

    fs::path dir;
};

// The bot finds the screens' buttons among those it gathered at the scene's load, not by searching
// the whole scene every frame it waits for one (with a crowd of thousands that was a tenth of a
// frame).
TEST(BotInProcess, GathersTheButtonsOnceAScene) {
    Platform::Log::Console(false);
    Platform::Engine engine;
    engine.SetSceneLibrary(Platform::SceneLibrary::Open(SG_TEST_ASSETS "/loop"));
    engine.LoadSceneNow(0);
    StopGo::Bot& bot = StopGo::Bot::Attach(engine, StopGo::BotKind::Win, 1, nullptr);
    long frames = 0;
    for (; frames < 200 * 60 && !engine.QuitRequested(); ++frames) engine.Frame(1.0 / 60.0);
    Platform::Log::Console(true);
    ASSERT_FALSE(bot.Failed()) << bot.Failure();
    ASSERT_EQ(bot.LevelsPlayed(), 1);
    // A gathering for the level's scene, and a few more at most while a page's button is not up
    // yet (searching every frame of waiting was over a hundred).
    EXPECT_LE(bot.ButtonSearches(), 8) << "in " << frames << " frames";
    EXPECT_GE(bot.ButtonSearches(), 1);
}

TEST_F(BotTest, BadBotOptionsAreUsageErrors) {
    const char* cases[] = {"--headless --bot fly",          "--headless --bot",
                           "--headless --levels 2",          "--headless --bot win --levels 0",
                           "--headless --bot win --levels -1", "--headless --bot win --levels 2x"};
    for (const char* c : cases) {
        const fs::path data = dir / "data";
        RunResult r = Stopgo(std::string(c) + " --data-dir " + data.string(), dir / "err");
        EXPECT_EQ(r.status, 2) << c;
        EXPECT_NE(r.err.find("(try stopgo --help)"), std::string::npos) << c << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << c;
        EXPECT_FALSE(fs::exists(data)) << c;
    }
    EXPECT_NE(Stopgo("--headless --bot fly", dir / "err").err.find("'fly'"), std::string::npos);
}

// The same checks on the shipped build and on the small loop fixture (three short levels).
class BotOnAssets : public BotTest, public ::testing::WithParamInterface<const char*> {
protected:
    fs::path AssetsDir() const { return GetParam(); }
};

TEST_P(BotOnAssets, WinBotWinsEveryLevelInARowAndWrapsToTheFirst) {
    const Assets assets(AssetsDir());
    const int levelScenes = assets.SceneCount() - 1;
    ASSERT_GE(levelScenes, 1) << "the build has no level";
    const int played = levelScenes + 1;  // every level, then the first one again

    RunResult r = Play(AssetsDir(), "win", played, "data");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Line> lines = Parse(r.out);
    ASSERT_EQ(static_cast<int>(lines.size()), played) << r.out;

    int wallet = 0;
    for (int i = 0; i < played; ++i) {
        const Line& l = lines[i];
        SCOPED_TRACE("level " + std::to_string(i + 1));
        EXPECT_TRUE(l.won);
        EXPECT_EQ(l.level, i + 1);                   // the shown number never wraps
        EXPECT_EQ(l.scene, i % levelScenes + 1);     // the scenes do
        EXPECT_GE(l.reward, 120);
        EXPECT_LE(l.reward, 323);
        wallet += l.reward;
        EXPECT_EQ(l.wallet, wallet);
        // Won with time to spare: the win page comes two seconds after the finish line.
        if (auto clock = assets.Field(l.scene, "Timer", "countdownTime")) {
            EXPECT_LE(l.seconds - 2.0, *clock - 1.0) << "finished with less than a second on the clock";
        }
    }
    EXPECT_EQ(ReadFile(dir / "data.log").find("Countdown has finished running..."), std::string::npos);

    auto prefs = Prefs("data");
    EXPECT_EQ(prefs["coins"], std::to_string(wallet));
    EXPECT_EQ(prefs["nextLevel"], std::to_string(played % levelScenes + 1));
    EXPECT_EQ(prefs["levelUi"], std::to_string(played + 1));

    // Each level: started with its scene index, finished (on leaving the win page) with the reward
    // shown and the scene index to play next.
    const std::vector<json> events = Analytics(dir / "data");
    ASSERT_EQ(static_cast<int>(events.size()), 2 * played);
    for (int i = 0; i < played; ++i) {
        EXPECT_EQ(events[2 * i], (json{{"event", "game_started"}, {"level", std::to_string(lines[i].scene)}}));
        EXPECT_EQ(events[2 * i + 1], (json{{"event", "game_finished"},
                                            {"completed", true},
                                            {"score", lines[i].reward},
                                            {"level", std::to_string(lines[i].scene % levelScenes + 1)}}));
    }
}

TEST_P(BotOnAssets, CarelessBotsLoseTheFirstLevelAndStoreNothing) {
    const Assets assets(AssetsDir());
    const std::optional<double> green = assets.Field(1, "LevelManager", "greenLightTime");
    const std::optional<double> clock = assets.Field(1, "Timer", "countdownTime");
    ASSERT_TRUE(green && clock) << "the first level has no authored light cycle or clock";
    struct Case {
        const char* bot;
        // Seconds from the play click to the lose page, which comes two seconds after the loss.
        double lostAfter;
        bool clockRunsOut;
    };
    const Case cases[] = {
        // Caught one second into the first red phase, which begins once the board's 0.4 s flip is over.
        {"reckless", *green + 0.4 + 1.0 + 2.0, false},
        {"idle", *clock + 2.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bot);
        RunResult r = Play(AssetsDir(), c.bot, 2, c.bot);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Line> lines = Parse(r.out);
        ASSERT_EQ(lines.size(), 2u) << r.out;
        for (const Line& l : lines) {  // lost, retried, lost the same level again
            EXPECT_FALSE(l.won);
            EXPECT_EQ(l.level, 1);
            EXPECT_EQ(l.scene, 1);
            EXPECT_EQ(l.reward, 0);
            EXPECT_EQ(l.wallet, 0);
            EXPECT_NEAR(l.seconds, c.lostAfter, 0.15);
        }
        const bool ranOut =
            ReadFile(dir / (std::string(c.bot) + ".log")).find("Countdown has finished running...") != std::string::npos;
        EXPECT_EQ(ranOut, c.clockRunsOut);

        auto prefs = Prefs(c.bot);
        EXPECT_EQ(prefs.count("coins") ? prefs["coins"] : "0", "0");
        EXPECT_EQ(prefs.count("nextLevel") ? prefs["nextLevel"] : "1", "1");
        EXPECT_EQ(prefs.count("levelUi") ? prefs["levelUi"] : "1", "1");
        const json started = {{"event", "game_started"}, {"level", "1"}};
        EXPECT_EQ(Analytics(dir / c.bot), (std::vector<json>{started, started}));
    }
}

TEST_P(BotOnAssets, TheSameSeedGivesTheSameLines) {
    const RunResult a = Play(AssetsDir(), "win", 2, "a", 5);
    const RunResult b = Play(AssetsDir(), "win", 2, "b", 5);
    const RunResult c = Play(AssetsDir(), "win", 2, "c", 6);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(Parse(a.out).size(), 2u);
    EXPECT_EQ(a.out, b.out);
    // The rewards are drawn: another seed pays differently.
    EXPECT_NE(a.out, c.out);
}

// A slow phone, a browser at 10 frames a second or a fast monitor play the game a person plays at 60:
// every bot meets the same outcome in each level, in about the same simulated time.
TEST_P(BotOnAssets, TheSameGameAtAnyFrameLength) {
    // The first levels in a row (each of the shipped pack's is also played alone at other frame
    // lengths, below).
    const int levels = std::min(Assets(AssetsDir()).SceneCount() - 1, 3);
    struct Case {
        const char* bot;
        int levels;
    };
    for (const Case c : {Case{"win", levels}, Case{"reckless", 1}, Case{"idle", 1}}) {
        SCOPED_TRACE(c.bot);
        std::vector<Line> reference;
        for (const char* frame : {"0.0166666667", "0.0083333333", "0.0333333333", "0.1"}) {
            SCOPED_TRACE(std::string("frames of ") + frame + " s");
            const std::string data = std::string(c.bot) + "-" + frame;
            const RunResult r = Play(AssetsDir(), c.bot, c.levels, data, 11, std::string(" --frame-seconds ") + frame);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<Line> lines = Parse(r.out);
            ASSERT_EQ(static_cast<int>(lines.size()), c.levels) << r.out;
            if (reference.empty()) {
                reference = lines;  // the first run is at 1/60 s
                continue;
            }
            for (int i = 0; i < c.levels; ++i) {
                SCOPED_TRACE("level " + std::to_string(i + 1));
                EXPECT_EQ(lines[i].scene, reference[i].scene);
                EXPECT_EQ(lines[i].won, reference[i].won);
                EXPECT_NEAR(lines[i].seconds, reference[i].seconds, 0.1 * reference[i].seconds) << r.out;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, BotOnAssets, ::testing::Values(SG_ASSETS, SG_TEST_ASSETS "/loop"),
                         [](const auto& test) { return test.index == 0 ? "Shipped" : "LoopFixture"; });

// ---- the level pack, one level at a time ---------------------------------------------------------

// The curve of tools/make_scenes.py's level table: from this level on an obstacle stands in the
// running line (a player who never steers runs into it), and from this one the clock leaves a
// careful player 10 to 25 % of it.
constexpr int kPackLevels = 30;  // as many as tests/assets's content tests find in the build
constexpr int kSteeringFrom = 5;
constexpr int kTightFrom = 6;

// Seeds of the careful bot's runs (the crowd's speeds, who is shot, the rewards). Under the
// sanitizers, where a level takes several times as long, one seed and one frame length, and only
// the levels where the curve turns and every fifth (below): proving each level is the plain
// build's concern, the sanitizers look at the code, which every level runs alike.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::array<int, 1> kSeeds{3};
constexpr std::array<const char*, 0> kOtherFrames{};
#else
constexpr std::array<int, 3> kSeeds{3, 8, 21};
constexpr std::array<const char*, 2> kOtherFrames{"0.0083333333", "0.1"};
#endif

// A view of the shipped assets whose build list holds the start scene and level `level` alone, so
// that a bot plays that level first, from a fresh store.
fs::path OneLevel(const fs::path& dir, int level) {
    const fs::path shipped = SG_ASSETS, view = dir / ("level" + std::to_string(level));
    fs::create_directories(view / "scenes");
    for (const auto& entry : fs::directory_iterator(shipped))
        if (entry.path().filename() != "scenes") fs::create_directory_symlink(entry.path(), view / entry.path().filename());
    const std::string name = "Level" + std::to_string(level);
    for (const std::string& scene : {std::string("Start"), name})
        fs::create_symlink(shipped / "scenes" / (scene + ".json"), view / "scenes" / (scene + ".json"));
    std::ofstream(view / "scenes/build.json") << json{{"scenes", {"Start", name}}}.dump();
    return view;
}

class ShippedLevel : public BotTest, public ::testing::WithParamInterface<int> {};

// Every level of the pack is proven by the bots: the careful bot wins it in 20 to 60 s under every
// seed and at any frame length, with time to spare on the clock but not a lot of it from the
// levels where the clock matters; the reckless bot is caught; the bot that never steers wins the
// first levels and loses every level from the one where steering starts to count.
TEST_P(ShippedLevel, TheCarefulBotWinsItInTimeAndTheCarelessOnesLoseIt) {
    const int level = GetParam();
    const fs::path assets = OneLevel(dir, level);
    const Assets scenes(assets);
    const std::optional<double> clock = scenes.Field(1, "Timer", "countdownTime");
    const std::optional<double> green = scenes.Field(1, "LevelManager", "greenLightTime");
    const std::optional<double> red = scenes.Field(1, "LevelManager", "redLightTime");
    ASSERT_TRUE(clock && green && red) << "no authored clock or light cycle";

    std::optional<Line> reference;
    for (int seed : kSeeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const RunResult r = Play(assets, "win", 1, "win" + std::to_string(seed), seed);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Line> lines = Parse(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        const Line& l = lines[0];
        EXPECT_TRUE(l.won) << "after " << l.seconds << " s";
        EXPECT_GE(l.seconds, 20.0);
        EXPECT_LE(l.seconds, 60.0);
        // The win page comes two seconds after the finish line, where the clock stopped.
        const double spare = 1.0 - (l.seconds - 2.0) / *clock;
        EXPECT_GE(spare, 0.10) << "finished " << l.seconds - 2.0 << " s into a clock of " << *clock << " s";
        if (level >= kTightFrom) {
            EXPECT_LE(spare, 0.25) << "finished " << l.seconds - 2.0 << " s into a clock of " << *clock << " s";
        }
        if (!reference) reference = l;
    }
    for (const char* frame : kOtherFrames) {
        SCOPED_TRACE(std::string("frames of ") + frame + " s");
        const RunResult r = Play(assets, "win", 1, std::string("frames") + frame, kSeeds[0], std::string(" --frame-seconds ") + frame);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Line> lines = Parse(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        EXPECT_EQ(lines[0].won, reference->won);
        // A step's difference at the finish line may cost one red phase, no more.
        EXPECT_NEAR(lines[0].seconds, reference->seconds, *green + *red);
    }

    struct Careless {
        const char* bot;
        bool wins;
    };
    for (const Careless c : {Careless{"reckless", false}, Careless{"straight", level < kSteeringFrom}}) {
        SCOPED_TRACE(c.bot);
        const RunResult r = Play(assets, c.bot, 1, c.bot);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Line> lines = Parse(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        EXPECT_EQ(lines[0].won, c.wins) << "after " << lines[0].seconds << " s";
    }
    // Holding the screen all along is caught on red, long before the clock could run out.
    EXPECT_EQ(ReadFile(dir / "reckless.log").find("Countdown has finished running..."), std::string::npos);
}

#if defined(__SANITIZE_ADDRESS__)
INSTANTIATE_TEST_SUITE_P(Pack, ShippedLevel, ::testing::Values(1, kSteeringFrom - 1, kSteeringFrom, kTightFrom, 10, 15, 20, 25, kPackLevels),
                         [](const auto& test) { return "Level" + std::to_string(test.param); });
#else
INSTANTIATE_TEST_SUITE_P(Pack, ShippedLevel, ::testing::Range(1, kPackLevels + 1),
                         [](const auto& test) { return "Level" + std::to_string(test.param); });
#endif

// The loop fixture's first level with a wall of obstacles across the runner's line, a student
// walking across the course behind it, and an energy item: running straight into the wall would
// knock the runner down and send it back 15 units at every try.
TEST_F(BotTest, WinBotSteersClearOfAWallPastAWalkingStudent) {
    const fs::path plain = fs::path(SG_TEST_ASSETS) / "loop";
    const fs::path course = dir / "course";
    fs::copy(plain, course, fs::copy_options::recursive);
    fs::copy_file(fs::path(SG_TEST_ASSETS) / "students/student.json", course / "templates/student.json");
    json level = json::parse(ReadFile(course / "scenes/Level1.json"));
    level["objects"].push_back({{"name", "Wall"},
                                {"tag", "obstacle"},
                                {"position", {-1.75, 0.75, 10}},
                                {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {5.5, 1.5, 0.6}}}}}}}});
    level["objects"].push_back(
        {{"template", "templates/student.json"}, {"name", "Walker"}, {"position", {-2, 0, 14}}, {"rotation", {0, 90, 0}}});
    level["objects"].push_back({{"name", "Boost"},
                                {"tag", "Energy"},
                                {"position", {3, 0.5, 15}},
                                {"components",
                                 {{{"type", "BoxCollider"}, {"fields", {{"isTrigger", true}, {"size", {0.6, 1, 0.6}}}}}}}});
    std::ofstream(course / "scenes/Level1.json") << level.dump();

    const RunResult open = Play(plain, "win", 1, "open");
    const RunResult walled = Play(course, "win", 1, "walled");
    ASSERT_EQ(walled.status, 0) << walled.err;
    const std::vector<Line> a = Parse(open.out), b = Parse(walled.out);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_TRUE(b[0].won);
    // A knock-down alone costs two seconds and fifteen units: the walled run kept clear of it all.
    EXPECT_LE(b[0].seconds, a[0].seconds + 1.0) << "open course " << a[0].seconds << " s";
}

// The loop fixture's first level with a flame gun burning across the whole course and a cannon
// rolling balls across it: no lane is clear of them, so steering does not help. The careful bot
// stands until its way past each is clear and is never knocked down (a knock-down alone costs two
// seconds and fifteen units); the straight bot, which runs on every green without watching them,
// is.
TEST_F(BotTest, WinBotTimesItsWayPastAFlameAndACannonAcrossTheLine) {
    const fs::path plain = fs::path(SG_TEST_ASSETS) / "loop";
    const fs::path course = dir / "course";
    fs::copy(plain, course, fs::copy_options::recursive);
    std::ofstream(course / "templates/ball.json")
        << json{{"name", "Ball"},
                {"tag", "obstacle"},
                {"scale", {0.6, 0.6, 0.6}},
                {"components",
                 {{{"type", "SphereCollider"}, {"fields", {{"radius", 0.5}}}},
                  {{"type", "Rigidbody"}, {"fields", {{"mass", 2}, {"useGravity", true}}}}}}}
               .dump();
    json level = json::parse(ReadFile(course / "scenes/Level1.json"));
    // Burns 2.5 s of every 4: a runner that does not watch it is hardly ever through unhit.
    level["objects"].push_back(
        {{"name", "FlameGun"},
         {"position", {6, 0, 8}},
         {"components",
          {{{"type", "FireGun"},
            {"fields", {{"effect", "FlameGun/Flame"}, {"collider", "FlameGun/Flame"}, {"fireTime", 2.5}, {"holdTime", 1.5}}}}}},
         {"children",
          {{{"name", "Flame"},
            {"tag", "obstacle"},
            {"position", {-1, 0.9, 0}},
            {"rotation", {0, -90, 0}},
            {"components",
             {{{"type", "BoxCollider"}, {"fields", {{"isTrigger", true}, {"center", {0, 0, 5.5}}, {"size", {1, 1.4, 11}}}}},
              {{"type", "ParticleSystem"}, {"fields", {{"emissionRate", 20}}}}}}}}}});
    level["objects"].push_back(
        {{"name", "Cannon"},
         {"position", {-7, 0, 14}},
         {"components",
          {{{"type", "Cannon"},
            {"fields",
             {{"BallTemplate", "templates/ball.json"}, {"shootPos", "Cannon/Muzzle"}, {"shootDirection", {1, 0, 0}},
              {"force", 12}, {"rateTime", 1.2}}}}}},
         {"children", {{{"name", "Muzzle"}, {"position", {1.5, 0.5, 0}}}}}});
    std::ofstream(course / "scenes/Level1.json") << level.dump();

    const RunResult open = Play(plain, "win", 1, "open");
    const RunResult timed = Play(course, "win", 1, "timed");
    const RunResult blind = Play(course, "straight", 1, "blind");
    ASSERT_EQ(timed.status, 0) << timed.err;
    ASSERT_EQ(blind.status, 0) << blind.err;
    const std::vector<Line> a = Parse(open.out), b = Parse(timed.out), c = Parse(blind.out);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_TRUE(b[0].won);
    // The waits: a burning phase and a ball's passing, and the red phase they may run into.
    EXPECT_LE(b[0].seconds, a[0].seconds + 4.5) << "open course " << a[0].seconds << " s";
    EXPECT_TRUE(!c[0].won || c[0].seconds >= b[0].seconds + 1.0)
        << "the runner that does not watch: " << c[0].seconds << " s, the careful one " << b[0].seconds << " s";
}

// The same per-frame bot step plays in a window (a virtual display here), in real time; and a plain
// start that finds no display at all plays one level headless with the win bot.
TEST_F(BotTest, BotsPlayInAWindowAndAPlainStartWithoutADisplayPlaysOneLevel) {
    const std::string loop = std::string(" --assets ") + SG_TEST_ASSETS + "/loop";
    const RunResult plain = Stopgo("--data-dir " + (dir / "plain").string() + loop, dir / "plain.err",
                                   "env -u DISPLAY -u WAYLAND_DISPLAY ");
    EXPECT_EQ(plain.status, 0) << plain.err;
    const std::vector<Line> one = Parse(plain.out);
    ASSERT_EQ(one.size(), 1u) << plain.out;
    EXPECT_TRUE(one[0].won);
    EXPECT_NE(plain.err.find("running one headless level instead"), std::string::npos) << plain.err;

    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run for the window";
    const RunResult window = Stopgo("--bot win --levels 1 --data-dir " + (dir / "window").string() + loop,
                                    dir / "window.err", "xvfb-run -a ");
    EXPECT_EQ(window.status, 0) << window.err;
    const std::vector<Line> shown = Parse(window.out);
    ASSERT_EQ(shown.size(), 1u) << window.out << window.err;
    EXPECT_TRUE(shown[0].won);
    EXPECT_EQ(shown[0].wallet, shown[0].reward);
}

}  // namespace
