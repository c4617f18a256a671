// Recorded runs: what the recorder takes at the input seam plays back into another engine as the
// same input, frame by frame; the file holds it compactly and refuses damage with what is wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/RunRecording.h"
#include "engine/ui/Canvas.h"
#include "support/FakeKeys.h"

using namespace Platform;

namespace {

// What the game could read of one frame's input, and the clock behind real-time delays.
struct Seen {
    bool down, held, up;
    Vec2 position;
    float mouseX;
    bool focus;
    int width, height;
    double wall;
    bool operator==(const Seen&) const = default;
};

Seen Look(Engine& e) {
    const PointerState& p = e.Input()->Pointer();
    return {p.down, p.held, p.up, p.position, e.Input()->GetAxis("Mouse X"), e.HasFocus(),
            Screen::Width(), Screen::Height(), e.Clock().Now()};
}

// A short run with something of everything: presses, drags, keys, a focus lost and regained in
// one go, a resize, frames of changing lengths.
std::vector<Seen> PlayAndRecord(Engine& e, RunRecording& out, bool realTimeClock) {
    auto* pointer = new ScriptedPointer();
    e.Input()->SetSource(std::unique_ptr<PointerSource>(pointer));
    auto* keys = new FakeKeys();
    e.Input()->SetKeySource(std::unique_ptr<KeySource>(keys));
    RunHeader h;
    h.build = "test";
    h.seed = 42;
    h.realTimeClock = realTimeClock;
    RunRecorder recorder(e, h);
    int pose = 0;
    recorder.poseChecksum = [&] { return static_cast<uint32_t>(++pose); };
    std::vector<Seen> seen;
    const double lengths[] = {1.0 / 60.0, 1.0 / 60.0, 0.016667, 0.1, 0.0, 0.033};
    for (int i = 0; i < 150; ++i) {
        if (i == 3) pointer->Press({100.f, 200.f});
        if (i > 3 && i < 40) pointer->Move({100.f + 3.f * i, 200.f});
        if (i == 40) pointer->Release();
        if (i == 50) keys->next.run = true, keys->next.runPressed = true;
        if (i == 60) keys->next.steer = -1.f;
        if (i == 70) keys->next = {}, keys->next.submits = 2;
        if (i == 80) e.SetFocus(false), e.SetFocus(true);
        if (i == 82) pointer->Press({10.f, 10.f});  // the click that brought the window back
        if (i == 90) Screen::SetSize(300, 700);
        e.Frame(lengths[i % 6]);
        seen.push_back(Look(e));
    }
    out = recorder.Finish();
    return seen;
}

std::vector<Seen> Replay(const RunRecording& rec, std::optional<RunPlayer::Mismatch>* mismatch = nullptr,
                         std::function<uint32_t()> pose = {}) {
    Engine e;
    RunPlayer player(rec);
    player.Install(e);
    player.poseChecksum = std::move(pose);
    std::vector<Seen> seen;
    double delta = 0.0;
    while (player.Next(e, delta)) {
        e.Frame(delta);
        seen.push_back(Look(e));
    }
    player.CheckEnd();
    if (mismatch) *mismatch = player.FirstMismatch();
    return seen;
}

std::string Idle(int frames) {
    RunRecording rec;
    rec.header.build = "test";
    for (int i = 0; i < frames; ++i) {
        RecordedFrame f;
        f.delta = 1.0 / 60.0;
        f.screenWidth = 540;
        f.screenHeight = 960;
        rec.frames.push_back(f);
    }
    return rec.Encode();
}

}  // namespace

TEST(RunRecordingTest, APlaybackGivesTheEngineTheInputItConsumedFrameByFrame) {
    for (bool realTime : {false, true}) {
        RunRecording rec;
        std::vector<Seen> played;
        {
            Engine e;
            played = PlayAndRecord(e, rec, realTime);
        }
        // Through the file, as a replay meets it.
        const RunRecording back = RunRecording::Decode(rec.Encode());
        ASSERT_EQ(back.frames.size(), played.size());
        const std::vector<Seen> replayed = Replay(back);
        ASSERT_EQ(replayed.size(), played.size());
        for (size_t i = 0; i < played.size(); ++i) EXPECT_TRUE(replayed[i] == played[i]) << "frame " << i + 1 << " realTime " << realTime;
        EXPECT_EQ(back.header.seed, 42u);
    }
}

TEST(RunRecordingTest, APoseThatDiffersIsNamedByTheFirstFrameNotedAfterIt) {
    RunRecording rec;
    {
        Engine e;
        PlayAndRecord(e, rec, false);
    }
    // The recording noted 1, 2, 3, ... once a second; the replay goes its own way from its 3rd note.
    std::optional<RunPlayer::Mismatch> m;
    int n = 0;
    Replay(rec, &m, [&] { ++n; return static_cast<uint32_t>(n < 3 ? n : 1000 + n); });
    ASSERT_TRUE(m.has_value());
    // The third note is the first frame that began 3 s in: the pose after the frame before it.
    double t = 0.0;
    uint64_t frame = 0;
    int notes = 0;
    for (const RecordedFrame& f : rec.frames) {
        if (f.hasChecksum && ++notes == 3) break;
        t += f.delta;
        ++frame;
    }
    EXPECT_EQ(m->frame, frame);
    EXPECT_NEAR(m->seconds, t, 1e-9);
    EXPECT_GE(t, 3.0);
    // The same poses all along: nothing to name, the end included.
    n = 0;
    Replay(rec, &m, [&] { return static_cast<uint32_t>(++n); });
    EXPECT_FALSE(m.has_value());
}

TEST(RunRecordingTest, IdleFramesTakeAByteEach) {
    const size_t small = Idle(10).size(), large = Idle(10010).size();
    EXPECT_LE(large - small, 10000u + 8u);
}

TEST(RunRecordingTest, PrefsAndHeaderComeBackAsWritten) {
    RunRecording rec;
    rec.header = {"1.2.3", {"Start", "Level 1"}, 0xFFFFFFFFFFFFFFFFull, -5, true,
                  {{"coins", false, -3000000000LL, 0.f}, {"progress", true, 0, 0.25f}}};
    const RunRecording back = RunRecording::Decode(rec.Encode());
    EXPECT_EQ(back.header.build, "1.2.3");
    EXPECT_EQ(back.header.scenes, rec.header.scenes);
    EXPECT_EQ(back.header.seed, rec.header.seed);
    EXPECT_EQ(back.header.utcStart, -5);
    ASSERT_EQ(back.header.prefs.size(), 2u);
    EXPECT_EQ(back.header.prefs[0].i, -3000000000LL);
    EXPECT_EQ(back.header.prefs[1].f, 0.25f);
    EXPECT_TRUE(back.frames.empty());
}

TEST(RunRecordingTest, DamagedFilesAreRefusedSayingWhatIsWrong) {
    const std::string good = Idle(20);
    auto refusal = [](const std::string& bytes) -> std::string {
        try {
            RunRecording::Decode(bytes);
        } catch (const RunFileError& e) {
            return e.what();
        }
        return "accepted";
    };
    // The header ends with the frame count (20); the first frame takes 17 bytes (its length in
    // full, the screen), the others one each (as long as the one before); then the end and the checksum.
    const size_t frames = good.size() - 17 - 19 - 1 - 4;
    ASSERT_EQ(good[frames - 1], 20);
    auto with = [&](size_t at, std::string bytes) { return good.substr(0, at) + bytes + good.substr(at + 1); };
    // A first frame of the given length, written in full.
    auto first = [&](double seconds) {
        char bytes[8];
        std::memcpy(bytes, &seconds, 8);
        return good.substr(0, frames) + "\x20" + std::string(bytes, 8) + std::string("\x9C\x04\xC0\x07\0\0\x80\x3F", 8) +
               good.substr(frames + 17);
    };
    struct Case {
        std::string bytes;
        std::string says;
    } cases[] = {
        {"", "not a run recording"},
        {"PK\x03\x04 something else", "not a run recording"},
        {with(6, "\x02"), "format version 2; this build reads version 1"},
        {good.substr(0, 9), "cut short in its header"},
        {good.substr(0, frames + 17 + 5), "cut short: frame 7 of 20 is incomplete"},
        {good.substr(0, good.size() - 2), "cut short after its last frame"},
        {good + "x", "1 bytes past its end"},
        {with(frames + 10, "\x01"), "damaged: its content does not match its checksum"},
        {with(frames - 1, std::string("\xFF\xFF\xFF\xFF\x0F", 5)), "claims 4294967295 frames (at most 4000000)"},
        {good.substr(0, frames) + "\x01" + good.substr(frames + 1), "frame 1 of 20: the first frame cannot last as long"},
        {first(1.0 / 60.0), "accepted"},  // the fixture itself is sound
        {first(-1.0), "frame 1 of 20: its length -1 s is out of range"},
        {first(std::nan("")), "frame 1 of 20: its length nan s is out of range"},
        {first(1e300), "frame 1 of 20: its length 1e+300 s is out of range"},
    };
    for (const Case& c : cases) EXPECT_NE(refusal(c.bytes).find(c.says), std::string::npos) << c.says << "\ngot: " << refusal(c.bytes);
    // Every cut of a sound file is refused, never read past its end.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_NE(refusal(good.substr(0, n)), "accepted") << n;
}
