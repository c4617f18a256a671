// Recorded runs through the executable: a run recorded with --record plays back with --replay to
// the same lines, touches no store, names the frame where it goes another way, and refuses files
// it cannot trust with the file and what is wrong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/input/RunRecording.h"
#include "support/ReadFile.h"
#include "support/Shell.h"

namespace fs = std::filesystem;
using Platform::RunRecording;

namespace {

RunResult Stopgo(const std::string& args) { return Shell(std::string(SG_STOPGO) + " " + args); }
// Stdout alone (the outcome lines), with the status.
RunResult StopgoOut(const std::string& args) { return Shell(std::string(SG_STOPGO) + " " + args + " 2>/dev/null"); }

void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class ReplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = fs::temp_directory_path() / ("stopgo-replay-" + std::to_string(::getpid()));
        fs::remove_all(shared);
        fs::create_directories(shared);
        // One recorded level, shared by the tests: the straight bot runs on green and stops on red.
        played = StopgoOut("--headless --bot straight --levels 1 --seed 3 --data-dir " + (shared / "data").string() +
                           " --record " + (shared / "run.sgrun").string());
    }
    static void TearDownTestSuite() { fs::remove_all(shared); }
    void SetUp() override {
        ASSERT_EQ(played.status, 0) << played.out;
        dir = shared / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
    }
    static fs::path Recorded() { return shared / "run.sgrun"; }
    static inline fs::path shared;
    static inline RunResult played;
    fs::path dir;
};

TEST_F(ReplayTest, AReplayPrintsTheRecordedRunsLinesAndWritesNothing) {
    // Wherever the game would keep its data: nothing may appear there.
    const fs::path home = dir / "home";
    fs::create_directories(home);
    const std::string env = "HOME=" + home.string() + " XDG_DATA_HOME=" + (home / "data").string() + " ";
    const RunResult r = Shell(env + SG_STOPGO + " --replay " + Recorded().string() + " --verify 2>/dev/null");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, played.out);
    EXPECT_NE(r.out.find("level 1 scene 1: "), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(home));
    // The recording starts from the store as it was: the replayed wallet is the recorded one.
    EXPECT_NE(played.out.find(", wallet "), std::string::npos);
}

TEST_F(ReplayTest, ARunThatGoesAnotherWayFailsVerificationNamingTheFrame) {
    RunRecording rec = RunRecording::Decode(ReadFile(Recorded()));
    // The play click and the first run press stay; from the 3rd second on the finger is let go
    // of at once whenever it presses (a press without its hold).
    double t = 0.0;
    uint64_t changedFrom = 0;
    for (size_t i = 0; i < rec.frames.size(); ++i) {
        t += rec.frames[i].delta;
        if (t < 8.0) continue;
        for (uint32_t k = 0; k < rec.frames[i].eventCount; ++k) {
            Platform::PointerEvent& e = rec.events[rec.frames[i].firstEvent + k];
            if (e.kind == Platform::PointerEvent::Down) {
                e.kind = Platform::PointerEvent::Move;
                if (!changedFrom) changedFrom = i + 1;
            }
        }
    }
    ASSERT_NE(changedFrom, 0u) << "no press after 8 s in the recording";
    const fs::path file = dir / "changed.sgrun";
    WriteFile(file, rec.Encode());
    const RunResult r = Stopgo("--replay " + file.string() + " --verify");
    EXPECT_EQ(r.status, 1) << r.out;
    const size_t at = r.out.find("stopgo: " + file.string() + ": frame ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the runner's pose is not the one the recording noted"), std::string::npos) << r.out;
    // The frame named is one noted after the change, within a second of it.
    const uint64_t named = std::stoull(r.out.substr(at + ("stopgo: " + file.string() + ": frame ").size()));
    EXPECT_GE(named, changedFrom);
    EXPECT_LE(named, changedFrom + 61);
    // Without --verify the replay plays on and only tells the outcome.
    EXPECT_EQ(Stopgo("--replay " + file.string()).status, 0);
}

TEST_F(ReplayTest, FilesItCannotTrustAreRefusedNamingTheFileAndTheFault) {
    const std::string good = ReadFile(Recorded());
    RunRecording other = RunRecording::Decode(good);
    other.header.build = "0.0.1";
    RunRecording moved = RunRecording::Decode(good);
    moved.header.scenes.pop_back();
    struct Case {
        const char* name;
        std::string bytes;
        std::string says;
    } cases[] = {
        {"garbage.sgrun", "hello", "not a run recording"},
        {"cut.sgrun", good.substr(0, good.size() / 2), "cut short: frame "},
        {"flipped.sgrun", good.substr(0, good.size() - 9) + "\x55" + good.substr(good.size() - 8), "damaged"},
        {"other-build.sgrun", other.Encode(), "recorded by stopgo 0.0.1; this is stopgo " SG_PROJECT_VERSION},
        {"other-scenes.sgrun", moved.Encode(), "recorded with other scenes: scene "},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / c.name;
        WriteFile(file, c.bytes);
        const RunResult r = Stopgo("--replay " + file.string());
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find("stopgo: " + file.string() + ": " + c.says), std::string::npos) << c.name << "\n" << r.out;
    }
    const RunResult missing = Stopgo("--replay " + (dir / "none.sgrun").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find((dir / "none.sgrun").string() + ": cannot be read"), std::string::npos) << missing.out;
}

// A bug report's run (--log): a write that fails during play, or a crash, leaves the run's
// recording beside the log, and it replays; a run without trouble leaves nothing there.
TEST_F(ReplayTest, AFailingWriteOrACrashLeavesTheRunsRecordingBesideTheLog) {
    const std::string run = " --headless --bot win --levels 1 --seed 3 --data-dir ";
    const RunResult calm = Stopgo(run + (dir / "calm").string() + " --log " + (dir / "calm.log").string());
    ASSERT_EQ(calm.status, 0) << calm.out;
    EXPECT_FALSE(fs::exists(dir / "calm.log.sgrun"));
    // The writes of the start-up (and of the store's close), counted; from the next one on the
    // disk fails: the wins' writes.
    const std::string shim = std::string("LD_PRELOAD=") + SG_KILLSHIM + " ";
    ASSERT_EQ(Shell(shim + "SG_COUNT_FILE=" + (dir / "count").string() + " " + SG_STOPGO +
                    " --headless --frames 2 --data-dir " + (dir / "counted").string())
                  .status,
              0);
    long syncs = 0, pwrites = 0;
    std::istringstream(ReadFile(dir / "count")) >> syncs >> pwrites;
    const fs::path log = dir / "failing.log";
    const RunResult failing = Shell(shim + "SG_FAIL_PWRITE_FROM=" + std::to_string(pwrites + 1) + " " + SG_STOPGO +
                                    " --headless --bot win --levels 2 --seed 3 --data-dir " + (dir / "failing").string() +
                                    " --log " + log.string());
    EXPECT_NE(ReadFile(log).find("kept in memory"), std::string::npos) << failing.out;
    EXPECT_NE(failing.out.find("stopgo: the run's recording is in " + log.string() + ".sgrun: attach it"),
              std::string::npos)
        << failing.out;
    const RunResult replayed = StopgoOut("--replay " + log.string() + ".sgrun --verify");
    EXPECT_EQ(replayed.status, 0) << replayed.out;
    EXPECT_NE(replayed.out.find("level 1 scene 1: won"), std::string::npos) << replayed.out;
    EXPECT_NE(replayed.out.find("level 2 scene 2: won"), std::string::npos) << replayed.out;

    // A crash (here a bad access in the middle of the first win's write) leaves it too, and the
    // game still dies of it.
    const fs::path crashLog = dir / "crash.log";
    const RunResult crashed = Shell(shim + "SG_CRASH_BEFORE_PWRITE=" + std::to_string(pwrites + 1) + " " + SG_STOPGO +
                                    " --headless --bot win --levels 2 --seed 3 --data-dir " + (dir / "crash").string() +
                                    " --log " + crashLog.string());
    EXPECT_NE(crashed.status, 0) << crashed.out;
    EXPECT_NE(crashed.out.find("stopgo: the run's recording is in " + crashLog.string() + ".sgrun: attach it"),
              std::string::npos)
        << crashed.out;
    const RunResult crashReplayed = StopgoOut("--replay " + crashLog.string() + ".sgrun --verify");
    EXPECT_EQ(crashReplayed.status, 0) << crashReplayed.out;
    EXPECT_NE(crashReplayed.out.find("level 1 scene 1: "), std::string::npos) << crashReplayed.out;
}

TEST_F(ReplayTest, ReplayOptionsThatCannotGoTogetherAreABadCommandLine) {
    for (const char* c : {"--verify", "--window", "--replay x --bot win", "--replay x --seed 1", "--replay x --data-dir d",
                          "--replay x --frame-seconds 0.1", "--replay x --record y", "--replay"}) {
        const RunResult r = Stopgo(c);
        EXPECT_EQ(r.status, 2) << c << "\n" << r.out;
    }
}

}  // namespace
