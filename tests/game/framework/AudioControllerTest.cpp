// The audio controller through the frame loop: sound jobs with delays and one-second fades on real
// audio sources (the headless null output keeps clip, play state and volume), conflicts by type and
// by source, the controller being disabled, and its log lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/framework/audio/AudioController.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"

using namespace Platform;
using namespace KestrelCore::Audio;
using nlohmann::json;

namespace {

const std::string kPrefix = "[Audio Controller]: ";

// A mono 16-bit WAV of `seconds` of silence at 1000 samples per second.
std::string Wav(int seconds) {
    const uint32_t dataBytes = static_cast<uint32_t>(seconds) * 1000u * 2u;
    std::string b;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff)); };
    auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff)); };
    b += "RIFF";
    u32(36 + dataBytes);
    b += "WAVEfmt ";
    u32(16);
    u16(1);     // PCM
    u16(1);     // mono
    u32(1000);  // sample rate
    u32(2000);  // byte rate
    u16(2);     // block align
    u16(16);    // bits per sample
    b += "data";
    u32(dataBytes);
    b.append(dataBytes, '\0');
    return b;
}

// "Music" plays coins and crash (one track) and corner (a second track naming the same source,
// which also lists coins again); "Fx" plays level-up. Park has no track.
json AudioScene(bool debug, bool twoControllers = false) {
    json tracks = json::array({
        {{"source", "Music"},
         {"audio", json::array({{{"type", "CoinsSound"}, {"clip", "sounds/a.wav"}}, {{"type", "crashSound"}, {"clip", "sounds/b.wav"}}})}},
        {{"source", "Fx"}, {"audio", json::array({{{"type", "levelUpSound"}, {"clip", "sounds/c.wav"}}})}},
        {{"source", "Music"},
         {"audio", json::array({{{"type", "cornerSound"}, {"clip", "sounds/c.wav"}}, {{"type", "CoinsSound"}, {"clip", "sounds/b.wav"}}})}},
    });
    json controller = {{"type", "AudioController"}, {"fields", {{"debug", debug}, {"tracks", tracks}}}};
    json objects = json::array({
        {{"name", "Music"}, {"components", json::array({{{"type", "AudioSource"}}})}},
        {{"name", "Fx"}, {"components", json::array({{{"type", "AudioSource"}}})}},
        {{"name", "Audio"}, {"components", json::array({controller})}},
    });
    if (twoControllers) objects.push_back({{"name", "Audio2"}, {"components", json::array({controller})}});
    return {{"objects", objects}};
}

class AudioControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
    }

    void Load(bool debug = true, bool twoControllers = false) {
        engine.SetSceneLibrary(SceneLibrary::FromFiles({{"scenes/build.json", R"({"scenes":["Audio"]})"},
                                                        {"scenes/Audio.json", AudioScene(debug, twoControllers).dump()},
                                                        {"sounds/a.wav", Wav(30)},
                                                        {"sounds/b.wav", Wav(30)},
                                                        {"sounds/c.wav", Wav(30)}}));
        engine.LoadSceneNow(0);
        audio = engine.Find("Audio")->GetComponent<AudioController>();
        music = engine.Find("Music")->GetComponent<AudioSource>();
        fx = engine.Find("Fx")->GetComponent<AudioSource>();
        Frames(1);  // the scene's first frame
        log->lines.clear();
    }
    void Frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) engine.Frame(dt);
    }
    // Quarter-second frames keep the fade's sums exact.
    void Quarters(int n) { Frames(n, 0.25); }
    std::string Clip(const AudioSource* s) const { return s->Clip() ? s->Clip()->path : "none"; }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (auto& l : log->lines) out.push_back(l.text);
        return out;
    }
    int Count(const std::string& text) const { return log->Count(text); }

    Engine engine;
    LogCapture log;
    AudioController* audio = nullptr;
    AudioSource* music = nullptr;
    AudioSource* fx = nullptr;
};

TEST_F(AudioControllerTest, RegistersEachTypeOnceFirstTrackWinningAndOnlyTheFirstControllerCounts) {
    Load(true, true);
    // Load again to read the creation lines: the old controllers go, the new first one registers.
    log->lines.clear();
    engine.LoadSceneNow(0);
    audio = engine.Find("Audio")->GetComponent<AudioController>();
    const std::vector<std::string> expected = {
        kPrefix + "Registering audio [CoinsSound]",
        kPrefix + "Registering audio [crashSound]",
        kPrefix + "Registering audio [levelUpSound]",
        kPrefix + "Registering audio [cornerSound]",
        kPrefix + "You are trying to register audio [CoinsSound] that has already been registered.",
    };
    EXPECT_EQ(Lines(), expected);  // the second controller finds the slot taken and registers nothing
    EXPECT_EQ(AudioController::instance.Get(), audio);
    ASSERT_EQ(log->lines.back().level, LogLevel::Warning);

    // The first track keeps coins: its clip is a.wav, not the b.wav of the later track.
    music = engine.Find("Music")->GetComponent<AudioSource>();
    audio->PlayAudio(AudioType::CoinsSound);
    Frames(1);
    EXPECT_EQ(Clip(music), "sounds/a.wav");

    // A request to the unregistered second controller is ignored.
    AudioController* second = engine.Find("Audio2")->GetComponent<AudioController>();
    log->lines.clear();
    second->PlayAudio(AudioType::levelUpSound);
    Frames(2);
    fx = engine.Find("Fx")->GetComponent<AudioSource>();
    EXPECT_FALSE(fx->IsPlaying());
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(AudioControllerTest, JobsWithoutFadeActAfterTheirDelayAndNeverTouchTheVolume) {
    Load();
    music->Volume(0.4f);
    audio->PlayAudio(AudioType::CoinsSound, false, 2.f);
    EXPECT_EQ(Lines(), std::vector<std::string>{kPrefix + "Starting job on [CoinsSound] with operation: START"});
    Frames(119);
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_EQ(Clip(music), "none");
    Frames(1);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(Clip(music), "sounds/a.wav");
    EXPECT_FLOAT_EQ(music->Volume(), 0.4f);
    EXPECT_EQ(log->lines.back().text, kPrefix + "Job count: 0");

    // A stop without fade stops at once after its delay.
    audio->StopAudio(AudioType::CoinsSound, false, 0.5f);
    Frames(29);
    EXPECT_TRUE(music->IsPlaying());
    Frames(1);
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_FLOAT_EQ(music->Volume(), 0.4f);

    // A restart on a playing source starts the clip from the beginning.
    audio->PlayAudio(AudioType::crashSound);
    Frames(61);
    EXPECT_EQ(Clip(music), "sounds/b.wav");
    EXPECT_GT(music->Time(), 0.9);
    audio->RestartAudio(AudioType::crashSound);
    Frames(1);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_LT(music->Time(), 0.05);
}

TEST_F(AudioControllerTest, FadesStepTheVolumeOncePerFrameOverOneSecond) {
    struct Case {
        const char* name;
        AudioAction action;
        std::vector<float> volumes;  // after each quarter-second frame
        bool playingAtEnd;
    };
    const Case cases[] = {
        {"START", AudioAction::START, {0.f, 0.25f, 0.5f, 0.75f, 0.75f, 0.75f}, true},
        {"RESTART", AudioAction::RESTART, {0.f, 0.25f, 0.5f, 0.75f, 0.75f, 0.75f}, true},
        {"STOP", AudioAction::STOP, {1.f, 0.75f, 0.5f, 0.25f, 0.25f, 0.25f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load();
        fx->Volume(0.6f);  // whatever was left before: a fade sets its own first volume
        if (c.action == AudioAction::STOP) {
            audio->PlayAudio(AudioType::levelUpSound);
            Quarters(1);
            ASSERT_TRUE(fx->IsPlaying());
        }
        log->lines.clear();
        if (c.action == AudioAction::START) audio->PlayAudio(AudioType::levelUpSound, true);
        if (c.action == AudioAction::RESTART) audio->RestartAudio(AudioType::levelUpSound, true);
        if (c.action == AudioAction::STOP) audio->StopAudio(AudioType::levelUpSound, true);
        for (size_t f = 0; f < c.volumes.size(); ++f) {
            Quarters(1);
            SCOPED_TRACE(f);
            EXPECT_FLOAT_EQ(fx->Volume(), c.volumes[f]);
            // Playing through the fade; a faded stop stops only once the fade is over.
            const bool fading = f < 4;
            EXPECT_EQ(fx->IsPlaying(), fading || c.playingAtEnd);
            EXPECT_EQ(Count(kPrefix + "Job count: 0"), fading ? 0 : 1);
        }
    }

    // A start without fade after a faded stop plays at the volume the fade left, close to 0.
    audio->PlayAudio(AudioType::levelUpSound);
    Quarters(1);
    EXPECT_TRUE(fx->IsPlaying());
    EXPECT_FLOAT_EQ(fx->Volume(), 0.25f);
}

TEST_F(AudioControllerTest, FadeInAtFrameRateRisesLinearlyFromZeroInTheFrameItStarts) {
    Load();
    audio->PlayAudio(AudioType::CoinsSound, true, 0.5f);
    Frames(29);
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_FLOAT_EQ(music->Volume(), 1.f);
    Frames(1);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_FLOAT_EQ(music->Volume(), 0.f);
    Frames(30);
    EXPECT_NEAR(music->Volume(), 0.5f, 1e-4);
    Frames(29);
    EXPECT_NEAR(music->Volume(), 59.f / 60.f, 1e-4);
    Frames(2);
    EXPECT_LT(music->Volume(), 1.f);  // the last value set stays: just below 1
    EXPECT_EQ(Count(kPrefix + "Job count: 0"), 1);
}

TEST_F(AudioControllerTest, ANewJobForTheSameTypeCutsTheOldOneShortWhereItIs) {
    Load();
    // Cut short during its fade: the volume stays where the fade had it, and only the new job ends.
    audio->PlayAudio(AudioType::CoinsSound, true);
    Quarters(3);
    ASSERT_FLOAT_EQ(music->Volume(), 0.5f);
    audio->PlayAudio(AudioType::CoinsSound);
    Quarters(8);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_FLOAT_EQ(music->Volume(), 0.5f);
    EXPECT_EQ(Count(kPrefix + "Starting job on [CoinsSound] with operation: START"), 2);
    EXPECT_EQ(Count(kPrefix + "Job count: 0"), 1);

    // Cut short during its delay: the pending stop never happens.
    log->lines.clear();
    audio->StopAudio(AudioType::CoinsSound, false, 1.f);
    audio->PlayAudio(AudioType::CoinsSound);
    Quarters(12);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(Lines(), (std::vector<std::string>{kPrefix + "Starting job on [CoinsSound] with operation: STOP",
                                                 kPrefix + "Starting job on [CoinsSound] with operation: START",
                                                 kPrefix + "Job count: 0"}));
}

TEST_F(AudioControllerTest, AJobOnASourceCancelsTheJobOfAnotherTypeOnThatSourceOnly) {
    Load();
    audio->PlayAudio(AudioType::CoinsSound);
    audio->PlayAudio(AudioType::levelUpSound, false, 1.f);  // on Fx: untouched by what Music does
    Quarters(1);
    audio->StopAudio(AudioType::CoinsSound, false, 1.f);
    // Corner comes from another track that names the same source: the pending stop is cancelled.
    audio->PlayAudio(AudioType::cornerSound);
    Quarters(8);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(Clip(music), "sounds/c.wav");
    EXPECT_TRUE(fx->IsPlaying());
    EXPECT_EQ(Count(kPrefix + "Job count: 1"), 2);  // coins' first job, then corner (level-up pending)
    EXPECT_EQ(Count(kPrefix + "Job count: 0"), 1);  // level-up
    EXPECT_FALSE(log->Contains(kPrefix + "Trying to stop a job"));
}

TEST_F(AudioControllerTest, ATypeWithoutATrackIsWarnedAboutAndPlaysNothing) {
    Load();
    const std::string noTrack = "] but no track was found supporting this audio type.";
    // No other job: no conflict check, and the job itself finds no track.
    audio->PlayAudio(AudioType::parkSound, false, 0.5f);
    // With the park job pending, a coins request checks it as the track in use.
    audio->PlayAudio(AudioType::CoinsSound, false, 1.f);
    // And a park request with the coins job pending checks park as the track needed; the pending
    // park job of the same type is replaced first.
    audio->PlayAudio(AudioType::parkSound, false, 0.5f);
    Quarters(2);
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_FALSE(fx->IsPlaying());
    const std::vector<std::string> expected = {
        kPrefix + "Starting job on [parkSound] with operation: START",
        kPrefix + "You are trying to <color=#fff>Get Audio Track In Use</color> for [parkSound" + noTrack,
        kPrefix + "Starting job on [CoinsSound] with operation: START",
        kPrefix + "You are trying to <color=#fff>Get Audio Track Needed</color> for [parkSound" + noTrack,
        kPrefix + "Starting job on [parkSound] with operation: START",
        kPrefix + "You are trying to <color=#fff></color> for [parkSound" + noTrack,
        kPrefix + "Job count: 1",
    };
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(log->lines[1].level, LogLevel::Warning);
    EXPECT_EQ(log->lines[6].level, LogLevel::Info);
    Quarters(2);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(log->lines.back().text, kPrefix + "Job count: 0");
}

TEST_F(AudioControllerTest, DisablingStopsEveryJobAndTheirEntriesStayUntilReplaced) {
    Load();
    audio->PlayAudio(AudioType::CoinsSound, true);
    audio->PlayAudio(AudioType::levelUpSound, false, 1.f);
    Quarters(2);
    ASSERT_FLOAT_EQ(music->Volume(), 0.25f);
    audio->Enabled(false);
    Quarters(8);
    EXPECT_FLOAT_EQ(music->Volume(), 0.25f);  // the fade froze where it was
    EXPECT_FALSE(fx->IsPlaying());            // the delayed level-up never came
    EXPECT_FALSE(log->Contains(kPrefix + "Job count:"));

    audio->Enabled(true);
    log->lines.clear();
    // Corner replaces the stale coins entry (same source); the level-up entry is still counted.
    audio->PlayAudio(AudioType::cornerSound);
    Quarters(1);
    EXPECT_EQ(Clip(music), "sounds/c.wav");
    EXPECT_EQ(Lines(), (std::vector<std::string>{kPrefix + "Starting job on [cornerSound] with operation: START",
                                                 kPrefix + "Job count: 1"}));
}

TEST_F(AudioControllerTest, WithoutDebugNothingIsWritten) {
    Load(false);
    audio->PlayAudio(AudioType::CoinsSound, true);
    audio->PlayAudio(AudioType::cornerSound);
    audio->PlayAudio(AudioType::parkSound);
    audio->StopAudio(AudioType::levelUpSound, false, 0.5f);
    Quarters(8);
    EXPECT_EQ(Clip(music), "sounds/c.wav");
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(AudioControllerTest, SceneBoundOperationsNameTheSoundByItsTypeName) {
    Load();
    const TypeInfo* type = Registry::Find("AudioController");
    ASSERT_NE(type, nullptr);
    auto call = [&](const char* op, const std::string& arg) {
        const OpInfo* info = type->FindOp(op);
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->arg, OpArg::Text);
        OpArg a;
        a.kind = OpArg::Text;
        a.s = arg;
        info->call(*audio, a);
    };
    call("PlayAudio", "levelUpSound");
    Frames(1);
    EXPECT_TRUE(fx->IsPlaying());
    call("StopAudio", "levelUpSound");
    Frames(1);
    EXPECT_FALSE(fx->IsPlaying());
    call("RestartAudio", "crashSound");
    Frames(1);
    EXPECT_EQ(Clip(music), "sounds/b.wav");
    EXPECT_TRUE(music->IsPlaying());
    log->lines.clear();
    call("PlayAudio", "noSuchSound");
    EXPECT_EQ(Lines(), std::vector<std::string>{kPrefix + "There is no audio type [noSuchSound]."});
}

}  // namespace
