// The save store under real crashes and real company: the win bot SIGKILLed at random moments and
// just before chosen syncs and writes of the store (a preload library counts them and kills there),
// and two copies of the game winning levels on one data folder at once. After every kill the store
// opens, and the wallet, level and progress counters agree with what the bot printed and the
// analytics lines: a won level's reward is fully in or fully out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/Prefs.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A copy of the game started in the background, its stdout in a file.
class Game {
public:
    Game(const fs::path& dataDir, const std::string& args, const std::vector<std::string>& env = {}) {
        m_out = dataDir.string() + ".out" + std::to_string(++s_count);
        m_pid = ::fork();
        if (m_pid == 0) {
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            const std::string cmd = "exec " + std::string(SG_STOPGO) + " --headless --data-dir " + dataDir.string() +
                                    " " + args + " >" + m_out + " 2>/dev/null";
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    void Kill() { ::kill(m_pid, SIGKILL); }
    // Waits for the end; true when it was killed.
    bool Wait() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return WIFSIGNALED(status);
    }
    int Exit() const { return m_exit; }
    std::string Out() const {
        const std::string out = ReadFile(m_out);
        fs::remove(m_out);
        return out;
    }

private:
    static inline int s_count = 0;
    pid_t m_pid = -1;
    int m_exit = -1;
    std::string m_out;
};

// The rewards of the levels the bot reported won, in order.
std::vector<int> WonRewards(const std::string& out) {
    static const std::regex re(R"(^level \d+ scene \d+: won after [0-9.]+ s, reward (\d+) coins, wallet \d+$)");
    std::vector<int> rewards;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, re)) rewards.push_back(std::stoi(m[1]));
    }
    return rewards;
}

// The scores of the "game_finished" lines, in order; a line cut short by the kill is ignored.
std::vector<int> FinishedScores(const fs::path& analytics) {
    std::vector<int> scores;
    std::istringstream in(ReadFile(analytics));
    for (std::string line; std::getline(in, line);) {
        const auto event = nlohmann::json::parse(line, nullptr, false);
        if (!event.is_discarded() && event.value("event", "") == "game_finished") scores.push_back(event.at("score"));
    }
    return scores;
}

// What the store and the analytics file say, read after each run.
struct Tally {
    int coins = 0;
    int wins = 0;       // "levelUi" - 1
    int nextLevel = 1;
    int barLevels = 0;  // levels the progress bar has counted
    std::vector<int> finished;
};

constexpr int kHolders = 5;  // the progress bar's holders in the shipped menu

int SceneCount() {
    return static_cast<int>(
        nlohmann::json::parse(ReadFile(fs::path(SG_ASSETS) / "scenes" / "build.json")).at("scenes").size());
}

Tally Read(const fs::path& dir) {
    Tally t;
    auto store = Platform::PrefsStore::Open(dir / "prefs.sqlite3");  // throws if it does not open
    t.coins = store->GetInt("coins", 0);
    t.wins = store->GetInt("levelUi", 1) - 1;
    t.nextLevel = store->GetInt("nextLevel", 1);
    const int first = store->GetInt("FirstLevelInGroup", 1);
    const int reached = store->GetInt("ReachLevelInGroup", 1);
    const float progress = store->GetFloat("progress", 0.f);
    EXPECT_EQ((first - 1) % kHolders, 0) << "first level of a group";
    EXPECT_TRUE(reached >= 1 && reached <= kHolders) << reached;
    EXPECT_FLOAT_EQ(progress, 0.25f * static_cast<float>(reached - 1)) << "the bar's counters move together";
    t.barLevels = first - 1 + reached - 1;
    t.finished = FinishedScores(dir / "analytics.jsonl");
    return t;
}

// Checks one run that may have been killed anywhere, from `before` to `after`, against what the bot
// printed. Each won level's counters and reward are in the store together or not at all.
void ExpectConsistent(const Tally& before, const Tally& after, const std::vector<int>& printed,
                      const std::string& label) {
    SCOPED_TRACE(label);
    const int levels = SceneCount() - 1;
    const int wins = after.wins - before.wins;
    const int reported = static_cast<int>(printed.size());
    // The bot prints a level's line on the win page, after its commit: at most the last win unprinted.
    ASSERT_TRUE(wins == reported || wins == reported + 1) << wins << " wins stored, " << reported << " printed";
    int paid = 0;
    for (int r : printed) paid += r;
    const int extra = after.coins - before.coins - paid;
    if (wins == reported) {
        EXPECT_EQ(extra, 0) << "coins without their win";
    } else {
        EXPECT_TRUE(extra >= 120 && extra <= 323) << "the unprinted win paid " << extra;
    }
    EXPECT_EQ(after.nextLevel, (before.nextLevel - 1 + wins) % levels + 1);
    // The bar's step commits with the win; continue then writes the analytics line.
    const int counted = after.barLevels - before.barLevels;
    const int finished = static_cast<int>(after.finished.size() - before.finished.size());
    EXPECT_TRUE(counted == finished || counted == finished + 1) << counted << " counted, " << finished << " finished";
    EXPECT_EQ(counted, wins) << "levels counted on the bar";
    for (int i = 0; i < finished && i < reported; ++i)
        EXPECT_EQ(after.finished[before.finished.size() + i], printed[i]) << "analytics line " << i;
}

class StoreCrash : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("stopgo-crash-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }
    fs::path root;
};

// A data folder, one run after another, each killed at a random moment of its play (or let
// finish); after each the store opens and agrees with what the run printed. Four folders at once.
// Each folder's first run plays one level to its end, so the later runs start from a store with a
// won level in it however slow the machine is (a loaded machine may win nothing in the random
// stretches of wall time the others get).
TEST_F(StoreCrash, RandomKillsLeaveTheStoreWholeAndTheCountersInStep) {
    constexpr int kChains = 4, kRuns = 6;
    std::vector<int> killed(kChains, 0), wins(kChains, 0);
    std::vector<std::thread> chains;
    for (int chain = 0; chain < kChains; ++chain) {
        chains.emplace_back([&, chain] {
            const fs::path dir = root / ("data" + std::to_string(chain));
            fs::create_directories(dir);
            std::mt19937 random(1225 + chain);
            Tally before;
            for (int run = 0; run < kRuns; ++run) {
                const std::string seed = std::to_string(chain * kRuns + run + 1);
                if (run == 0) {
                    Game game(dir, "--bot win --levels 1 --seed " + seed);
                    EXPECT_FALSE(game.Wait());
                    EXPECT_EQ(game.Exit(), 0) << "folder " << chain << ": the unkilled run";
                    const Tally after = Read(dir);
                    ExpectConsistent(before, after, WonRewards(game.Out()), "folder " + std::to_string(chain) + " run 0");
                    EXPECT_EQ(after.wins, 1) << "folder " << chain << ": the unkilled run won its level";
                    before = after;
                    continue;
                }
                Game game(dir, "--bot win --levels 3 --seed " + seed);
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1400));
                game.Kill();
                if (game.Wait()) ++killed[chain];
                const Tally after = Read(dir);
                ExpectConsistent(before, after, WonRewards(game.Out()),
                                 "folder " + std::to_string(chain) + " run " + std::to_string(run));
                before = after;
            }
            wins[chain] = before.wins;
        });
    }
    for (auto& t : chains) t.join();
    int kills = 0, won = 0;
    for (int chain = 0; chain < kChains; ++chain) kills += killed[chain], won += wins[chain];
    EXPECT_GE(kills, kChains * (kRuns - 1) - 4) << "most runs were killed before they ended";
    EXPECT_GE(won, kChains);
}

// Kills just before each sync of the store, and before a spread of its writes, from a fresh start
// through two won levels.
TEST_F(StoreCrash, KillsBeforeEachSyncAndWriteLeaveTheStoreWholeAndTheCountersInStep) {
    const std::string shim = std::string("LD_PRELOAD=") + SG_KILLSHIM;
    // A sanitizer build wants its runtime first; the preload is let in ahead of it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
    const std::string args = "--bot win --levels 2 --seed 5";
    // Count them first, in a run that is not killed.
    const fs::path counted = root / "counted";
    fs::create_directories(counted);
    Game reference(counted, args, {shim, asanOptions, "SG_COUNT_FILE=" + (root / "counts").string()});
    ASSERT_FALSE(reference.Wait());
    ASSERT_EQ(reference.Exit(), 0);
    const std::vector<int> rewards = WonRewards(reference.Out());
    ASSERT_EQ(rewards.size(), 2u);
    long syncs = 0, pwrites = 0;
    std::istringstream(ReadFile(root / "counts")) >> syncs >> pwrites;
    ASSERT_GT(syncs, 4);
    ASSERT_GT(pwrites, 4);

    struct Point {
        std::string var;
        long n;
    };
    std::vector<Point> points;
    for (long n = 1; n <= syncs; ++n) points.push_back({"SG_KILL_BEFORE_SYNC", n});
    const long step = std::max(1L, pwrites / 40);
    for (long n = 1; n <= pwrites; n += step) points.push_back({"SG_KILL_BEFORE_PWRITE", n});

    // Six at a time, each in a data folder of its own.
    int killed = 0;
    for (std::size_t start = 0; start < points.size(); start += 6) {
        std::vector<std::unique_ptr<Game>> games;
        std::vector<fs::path> dirs;
        for (std::size_t i = start; i < std::min(points.size(), start + 6); ++i) {
            dirs.push_back(root / (points[i].var + std::to_string(points[i].n)));
            fs::create_directories(dirs.back());
            games.push_back(std::make_unique<Game>(dirs.back(), args,
                                                   std::vector<std::string>{shim, asanOptions, points[i].var + "=" + std::to_string(points[i].n)}));
        }
        for (std::size_t g = 0; g < games.size(); ++g) {
            if (games[g]->Wait()) ++killed;
            const std::string label = points[start + g].var + "=" + std::to_string(points[start + g].n);
            const std::vector<int> printed = WonRewards(games[g]->Out());
            // The same seed from the same start: what it printed is the start of the reference's.
            for (std::size_t i = 0; i < printed.size(); ++i) EXPECT_EQ(printed[i], rewards[i]) << label;
            const Tally after = Read(dirs[g]);
            ExpectConsistent(Tally{}, after, printed, label);
            // The next start (the store opened above) leaves no half-made store behind.
            for (const auto& entry : fs::directory_iterator(dirs[g]))
                EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << label << ": " << entry.path();
            int owed = 0;
            for (int i = 0; i < after.wins; ++i) owed += rewards[static_cast<std::size_t>(i)];
            EXPECT_EQ(after.coins, owed) << label << ": each stored win paid its own reward";
            fs::remove_all(dirs[g]);
        }
    }
    EXPECT_GE(killed, static_cast<int>(syncs)) << "every kill point was reached";
    std::printf("%zu kill points (%ld syncs, %ld writes counted), %d killed\n", points.size(), syncs, pwrites, killed);
}

// Two copies of the game winning levels on one data folder at once lose no coin and no level.
TEST_F(StoreCrash, TwoCopiesOnOneDataFolderLoseNothing) {
    const fs::path dir = root / "data";
    fs::create_directories(dir);
    Game a(dir, "--bot win --levels 3 --seed 1");
    Game b(dir, "--bot win --levels 3 --seed 2");
    ASSERT_FALSE(a.Wait());
    ASSERT_FALSE(b.Wait());
    EXPECT_EQ(a.Exit(), 0);
    EXPECT_EQ(b.Exit(), 0);
    const std::vector<int> first = WonRewards(a.Out());
    const std::vector<int> second = WonRewards(b.Out());
    int paid = 0;
    for (int r : first) paid += r;
    for (int r : second) paid += r;
    const Tally t = Read(dir);
    EXPECT_EQ(t.coins, paid);
    EXPECT_EQ(t.wins, static_cast<int>(first.size() + second.size()));
    EXPECT_EQ(t.barLevels, t.wins);
    EXPECT_EQ(t.finished.size(), first.size() + second.size());
}

}  // namespace
