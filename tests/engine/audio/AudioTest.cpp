// Sound clips from WAV and Ogg Vorbis files, and audio sources playing through the headless output.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <future>
#include <map>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"

using namespace Platform;

namespace {

// A WAV file in memory: PCM unless `format` says otherwise; `dataBytes` is the sample data.
std::string Wav(int channels, int rate, int bits, const std::string& dataBytes, int format = 1) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const int block = channels * bits / 8;
    std::string fmt = u16(format) + u16(channels) + u32(rate) + u32(rate * block) + u16(block) + u16(bits);
    std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "data" + u32(dataBytes.size()) + dataBytes;
    if (dataBytes.size() % 2) body += '\0';
    return "RIFF" + u32(body.size()) + body;
}

// 16-bit mono silence of `seconds` at 8000 Hz.
std::string Silence(double seconds) { return Wav(1, 8000, 16, std::string(size_t(seconds * 8000) * 2, '\0')); }

// Remembers what the service asked of the output (a start position when it is not the beginning).
struct RecordingOutput : AudioOutput {
    std::vector<std::string>* log;
    explicit RecordingOutput(std::vector<std::string>* l) : log(l) {}
    void Play(uint32_t, const AudioClip& c, double at, float v, bool loop) override {
        log->push_back("play " + c.path + " " + std::to_string(v).substr(0, 4) + (loop ? " loop" : "") +
                       (at > 0.0 ? " at " + std::to_string(at).substr(0, 4) : ""));
    }
    void Stop(uint32_t) override { log->push_back("stop"); }
    void Pause(uint32_t, bool p) override { log->push_back(p ? "pause" : "resume"); }
    void SetVolume(uint32_t, float v) override { log->push_back("volume " + std::to_string(v).substr(0, 4)); }
    void Suspend(bool s) override { log->push_back(s ? "suspend" : "wake"); }
};

// Notes each focus change the engine reports to components.
struct FocusProbe : Component {
    std::vector<bool> calls;
    void OnApplicationFocus(bool hasFocus) override { calls.push_back(hasFocus); }
};

struct FailingOutput : RecordingOutput {
    using RecordingOutput::RecordingOutput;
    bool Open(std::string& reason) override {
        reason = "no device";
        return false;
    }
};

// An output whose device takes until the test lets it go to open.
struct GatedOutput : RecordingOutput {
    GatedOutput(std::vector<std::string>* calls, std::shared_future<void> opened, bool opens)
        : RecordingOutput(calls), gate(std::move(opened)), works(opens) {}
    bool Open(std::string& reason) override {
        gate.wait();
        if (!works) reason = "no device";
        return works;
    }
    std::shared_future<void> gate;
    bool works;
};

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Console(false);
        capture = std::make_shared<CaptureSink>();
        Log::AddSink(capture);
    }
    void TearDown() override { Log::RemoveSink(capture); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0 / 60.0);
    }
    void Load(const std::string& sceneObjects, std::map<std::string, std::string> files = {}) {
        files["scenes/build.json"] = R"({"scenes":["S"]})";
        files["scenes/S.json"] = R"({"objects":)" + sceneObjects + "}";
        engine.SetSceneLibrary(SceneLibrary::FromFiles(files));
        engine.LoadSceneNow(0);
    }
    // What the recording outputs write; declared before the engine, whose teardown still stops
    // the sources it holds.
    std::vector<std::string> calls, fresh;
    Engine engine;
    std::shared_ptr<CaptureSink> capture;
};

TEST_F(AudioTest, ParsesPcmWav) {
    // 16-bit mono: samples as written.
    std::string d16;
    for (int16_t s : {int16_t(0), int16_t(1000), int16_t(-32768), int16_t(32767)}) d16 += std::string{char(s), char(s >> 8)};
    auto mono = AudioClip::ParseWav(Wav(1, 8000, 16, d16), "a.wav");
    EXPECT_EQ(mono->channels, 1);
    EXPECT_EQ(mono->frequency, 8000);
    EXPECT_EQ(mono->samples, (std::vector<int16_t>{0, 1000, -32768, 32767}));
    EXPECT_DOUBLE_EQ(mono->Length(), 4.0 / 8000);

    // 8-bit stereo: unsigned, centred on 128, widened to 16 bits.
    auto stereo = AudioClip::ParseWav(Wav(2, 4000, 8, std::string{char(128), char(255), char(0), char(128)}), "b.wav");
    EXPECT_EQ(stereo->SampleFrames(), 2);
    EXPECT_EQ(stereo->samples, (std::vector<int16_t>{0, 127 * 256, -128 * 256, 0}));
    EXPECT_DOUBLE_EQ(stereo->Length(), 2.0 / 4000);
}

TEST_F(AudioTest, BadWavFilesAreRefusedNamingTheFile) {
    const std::string good = Wav(1, 8000, 16, "\1\2");
    std::string truncated = good.substr(0, good.size() - 1);
    std::string noData = good.substr(0, 12 + 8 + 16);
    const struct {
        std::string bytes, why;
    } cases[] = {
        {"not a sound at all", "not a RIFF/WAVE file"},
        {Wav(1, 8000, 24, "\1\2\3"), "24-bit"},
        {Wav(1, 8000, 32, "\1\2\3\4", 3), "not PCM"},
        {noData, "no data chunk"},
        {truncated, "runs past the end"},
    };
    for (const auto& c : cases) {
        try {
            AudioClip::ParseWav(c.bytes, "sounds/bad.wav");
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const AudioError& e) {
            EXPECT_NE(std::string(e.what()).find("sounds/bad.wav"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
    // In scene data the refusal names the scene file, the object and the sound file.
    try {
        Load(R"([{"name":"Speaker","components":[{"type":"AudioSource","fields":{"clip":"sounds/bad.wav"}}]}])",
             {{"sounds/bad.wav", "RIFF...."}});
        ADD_FAILURE() << "a bad clip was accepted";
    } catch (const SceneError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("scenes/S.json"), std::string::npos) << what;
        EXPECT_NE(what.find("Speaker"), std::string::npos) << what;
        EXPECT_NE(what.find("sounds/bad.wav: not a RIFF/WAVE file"), std::string::npos) << what;
    }
}

TEST_F(AudioTest, OggVorbisDecodesWholeAndBrokenStreamsAreRefusedNamingTheFile) {
    // A 0.1 s mono tick at 22050 Hz, as the sound generator writes them.
    std::ifstream f(std::string(SG_TEST_ASSETS) + "/sounds/tick.ogg", std::ios::binary);
    std::ostringstream read;
    read << f.rdbuf();
    const std::string ogg = read.str();
    ASSERT_GT(ogg.size(), 1000u);

    // Through a scene, as the game reads it: every sample, none added at either end.
    Load(R"([{"name":"Tick","components":[{"type":"AudioSource","fields":{"clip":"sounds/tick.ogg"}}]}])",
         {{"sounds/tick.ogg", ogg}});
    const AudioSource* tick = engine.Find("Tick")->GetComponent<AudioSource>();
    ASSERT_TRUE(tick && tick->Clip());
    EXPECT_EQ(tick->Clip()->channels, 1);
    EXPECT_EQ(tick->Clip()->frequency, 22050);
    EXPECT_EQ(tick->Clip()->SampleFrames(), 2205);
    EXPECT_EQ(tick->Clip()->path, "sounds/tick.ogg");
    int peak = 0;
    for (int16_t v : tick->Clip()->samples) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 32767 / 4) << "decoded to silence";

    std::string corrupt = ogg;
    for (size_t i = 40; i < corrupt.size(); i += 7) corrupt[i] = char(~corrupt[i]);
    for (const std::string& bad : {ogg.substr(0, 60), std::string("OggS") + std::string(200, 'x'), corrupt}) {
        try {
            AudioClip::Parse(bad, "sounds/bad.ogg");
            ADD_FAILURE() << "a broken stream was accepted";
        } catch (const AudioError& e) {
            EXPECT_NE(std::string(e.what()).find("sounds/bad.ogg: not a readable Ogg Vorbis stream"), std::string::npos)
                << e.what();
        }
    }

    // The comment header's lengths are the decoder's to trust: a vendor string or a comment count
    // past the packet (the decoder wrote past its allocation, or crashed reading a list it could
    // not make) is refused before it decodes.
    const size_t page2 = 58, packet = page2 + 27 + uint8_t(ogg[page2 + 26]);
    ASSERT_EQ(ogg.substr(page2, 4), "OggS");
    ASSERT_EQ(ogg.substr(packet, 7), "\x03vorbis");
    const uint32_t vendorLength = uint8_t(ogg[packet + 7]) | uint32_t(uint8_t(ogg[packet + 8])) << 8;
    const auto with = [&](size_t at, uint32_t value) {
        std::string s = ogg;
        for (int i = 0; i < 4; ++i) s[at + i] = char(value >> (8 * i));
        return s;
    };
    // The comment packet's length, from the page's lacing values (it ends at the first below 255).
    size_t commentLength = 0;
    for (size_t i = 0; i < uint8_t(ogg[page2 + 26]); ++i) {
        commentLength += uint8_t(ogg[page2 + 27 + i]);
        if (uint8_t(ogg[page2 + 27 + i]) < 255) break;
    }
    ASSERT_GT(commentLength, 11u + vendorLength);
    // A vendor string long enough to leave room for one comment's length at the very end of the
    // packet, and that comment one byte long: one byte past the packet.
    const uint32_t vendorToTheEnd = uint32_t(commentLength - 11 - 8);
    std::string onePast = with(packet + 7, vendorToTheEnd);
    for (const auto& [at, value] : {std::pair{packet + 11 + vendorToTheEnd, 1u}, {packet + 15 + vendorToTheEnd, 1u}})
        for (int i = 0; i < 4; ++i) onePast[at + i] = char(value >> (8 * i));
    for (const std::string& bad : {onePast, with(packet + 7, 0x7fffffffu), with(packet + 7, 0xffffffffu),
                                   with(packet + 11 + vendorLength, 0x40000000u),
                                   with(packet + 11 + vendorLength, 0xfffffff0u)}) {
        try {
            AudioClip::Parse(bad, "sounds/bad.ogg");
            ADD_FAILURE() << "a damaged comment header was accepted";
        } catch (const AudioError& e) {
            EXPECT_NE(std::string(e.what()).find("sounds/bad.ogg: not a readable Ogg Vorbis stream (its comment header is damaged)"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST_F(AudioTest, SourcePlaysToTheEndOfItsClipOrLoops) {
    AudioSystem::Of(engine)->SetOutput(std::make_unique<RecordingOutput>(&calls));
    Load(R"([{"name":"Once","components":[{"type":"AudioSource","fields":{"clip":"sounds/half.wav","volume":2.0}}]},
             {"name":"Loop","components":[{"type":"AudioSource","fields":{"clip":"sounds/half.wav","loop":true,
                                                                        "playOnAwake":true,"volume":0.5}}]}])",
         {{"sounds/half.wav", Silence(0.5)}});
    auto* once = engine.Find("Once")->GetComponent<AudioSource>();
    auto* looping = engine.Find("Loop")->GetComponent<AudioSource>();
    EXPECT_EQ(once->Clip(), looping->Clip()) << "one clip per path";
    EXPECT_FLOAT_EQ(once->Volume(), 1.f) << "authored volume is held within 0..1";
    EXPECT_TRUE(looping->IsPlaying()) << "plays on awake";
    EXPECT_FALSE(once->IsPlaying());

    once->Play();
    Frames(27);  // 0.45 s
    EXPECT_TRUE(once->IsPlaying());
    EXPECT_NEAR(once->Time(), 0.45, 1e-4);
    Frames(6);  // 0.55 s: past the end
    EXPECT_FALSE(once->IsPlaying());
    EXPECT_TRUE(looping->IsPlaying());
    EXPECT_NEAR(looping->Time(), 0.05, 1e-4);

    // Unscaled time: a paused game still runs its sounds out.
    once->Play();
    engine.Time().timeScale = 0.f;
    Frames(33);
    EXPECT_FALSE(once->IsPlaying());

    looping->Volume(-3.f);
    EXPECT_FLOAT_EQ(looping->Volume(), 0.f);
    engine.Find("Loop")->SetActive(false);  // a deactivated source goes quiet
    EXPECT_FALSE(looping->IsPlaying());

    EXPECT_EQ(calls, (std::vector<std::string>{"play sounds/half.wav 0.50 loop", "play sounds/half.wav 1.00", "stop",
                                               "play sounds/half.wav 1.00", "stop", "volume 0.00", "stop"}));
}

TEST_F(AudioTest, MissingDeviceRunsSilentWithOneWarning) {
    AudioSystem::Of(engine)->SetOutput(std::make_unique<FailingOutput>(&calls));
    EXPECT_EQ(capture->Count("Audio: no output device (no device), running silent"), 1);
    Load(R"([{"name":"S","components":[{"type":"AudioSource","fields":{"clip":"a.wav","playOnAwake":true}}]}])",
         {{"a.wav", Silence(0.1)}});
    auto* s = engine.Find("S")->GetComponent<AudioSource>();
    EXPECT_TRUE(s->IsPlaying());
    Frames(7);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_TRUE(calls.empty());
}

TEST_F(AudioTest, ADeviceOpeningInTheBackgroundHoldsUpNoFrameAndTakesOverWhatPlays) {
    AudioSystem& audio = *AudioSystem::Of(engine);
    for (const bool works : {true, false}) {
        SCOPED_TRACE(works ? "a device" : "no device");
        calls.clear();
        std::promise<void> gate;
        audio.OpenOutputInBackground(std::make_unique<GatedOutput>(&calls, gate.get_future().share(), works));
        Load(R"([{"name":"Music","components":[{"type":"AudioSource",
                                                "fields":{"clip":"long.wav","loop":true,"playOnAwake":true}}]}])",
             {{"long.wav", Silence(2.0)}});
        auto* music = engine.Find("Music")->GetComponent<AudioSource>();
        Frames(30);  // the device is still being probed: the game goes on, silent
        EXPECT_TRUE(audio.OpeningOutput());
        EXPECT_TRUE(calls.empty());
        EXPECT_NEAR(music->Time(), 0.5, 1e-6);
        gate.set_value();
        audio.WaitForOutput();
        EXPECT_FALSE(audio.OpeningOutput());
        if (works) EXPECT_EQ(calls, std::vector<std::string>{"play long.wav 1.00 loop at 0.50"});
        else EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(capture->Count("Audio: no output device (no device), running silent"), 1);
}

TEST_F(AudioTest, LosingFocusHoldsEverySoundWhereItIsAndRegainingResumesWhatWasPlaying) {
    AudioSystem& audio = *AudioSystem::Of(engine);
    audio.SetOutput(std::make_unique<RecordingOutput>(&calls));
    Load(R"([{"name":"Music","components":[{"type":"AudioSource",
                                            "fields":{"clip":"long.wav","loop":true,"playOnAwake":true}}]},
             {"name":"Held","components":[{"type":"AudioSource","fields":{"clip":"long.wav","playOnAwake":true}}]},
             {"name":"Blip","components":[{"type":"AudioSource","fields":{"clip":"short.wav"}}]}])",
         {{"long.wav", Silence(2.0)}, {"short.wav", Silence(0.25)}});
    auto* music = engine.Find("Music")->GetComponent<AudioSource>();
    auto* held = engine.Find("Held")->GetComponent<AudioSource>();
    auto* blip = engine.Find("Blip")->GetComponent<AudioSource>();
    auto* probe = engine.Find("Music")->AddComponent<FocusProbe>();
    Frames(6);
    held->Pause();  // the game's own pause
    blip->Play();
    Frames(6);
    calls.clear();

    engine.SetFocus(false);
    engine.SetFocus(false);  // told twice: nothing more happens
    EXPECT_FALSE(engine.HasFocus());
    EXPECT_TRUE(audio.Suspended());
    Frames(30);  // half a second away: longer than the blip, which still does not end
    EXPECT_NEAR(music->Time(), 0.2, 1e-4);
    EXPECT_NEAR(held->Time(), 0.1, 1e-4);
    EXPECT_NEAR(blip->Time(), 0.1, 1e-4);
    EXPECT_TRUE(blip->IsPlaying());

    // An output installed meanwhile is held before anything starts on it.
    audio.SetOutput(std::make_unique<RecordingOutput>(&fresh));
    EXPECT_EQ(fresh, (std::vector<std::string>{"suspend", "play long.wav 1.00 loop at 0.20",
                                               "play long.wav 1.00 at 0.10", "pause", "play short.wav 1.00 at 0.10"}));
    fresh.clear();

    engine.SetFocus(true);
    engine.SetFocus(true);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_FALSE(held->IsPlaying()) << "a source the game paused stays paused";
    Frames(6);
    EXPECT_NEAR(music->Time(), 0.3, 1e-4);
    EXPECT_NEAR(held->Time(), 0.1, 1e-4);
    EXPECT_NEAR(blip->Time(), 0.2, 1e-4);
    Frames(3);
    EXPECT_FALSE(blip->IsPlaying());
    EXPECT_EQ(fresh, (std::vector<std::string>{"wake", "stop"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"suspend"}));
    EXPECT_EQ(probe->calls, (std::vector<bool>{false, true}));
}

TEST_F(AudioTest, ChangingLoopWhilePlayingStartsTheClipAgainFromWhereItIs) {
    AudioSystem::Of(engine)->SetOutput(std::make_unique<RecordingOutput>(&calls));
    Load(R"([{"name":"S","components":[{"type":"AudioSource","fields":{"clip":"half.wav","playOnAwake":true}}]}])",
         {{"half.wav", Silence(0.5)}});
    auto* s = engine.Find("S")->GetComponent<AudioSource>();
    Frames(18);
    s->loop = true;
    Frames(1);  // sent in the audio phase, from the position before this frame's advance
    Frames(14);  // past the end: it loops
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->Time(), 0.05, 1e-4);
    s->Pause();
    s->loop = false;
    Frames(3);  // still paused, so it stays where it was
    EXPECT_NEAR(s->Time(), 0.05, 1e-4);
    s->UnPause();
    Frames(27);  // 0.5 s: it no longer loops
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(calls, (std::vector<std::string>{"play half.wav 1.00", "play half.wav 1.00 loop at 0.30", "pause",
                                               "play half.wav 1.00 at 0.05", "pause", "resume", "stop"}));
}

}  // namespace

namespace {

// Records the volume each voice was last given.
struct VolumeRecorder : Platform::AudioOutput {
    std::map<uint32_t, float>* volumes;
    explicit VolumeRecorder(std::map<uint32_t, float>* v) : volumes(v) {}
    void Play(uint32_t voice, const Platform::AudioClip&, double, float volume, bool) override { (*volumes)[voice] = volume; }
    void Stop(uint32_t) override {}
    void Pause(uint32_t, bool) override {}
    void SetVolume(uint32_t voice, float volume) override { (*volumes)[voice] = volume; }
};

TEST(AudioListenerTest, MasterMuteSilencesEverySourceAndUnmuteRestoresIt) {
    Platform::LogCapture log;
    Platform::Engine engine;
    std::map<uint32_t, float> volumes;
    Platform::AudioSystem::Of(engine)->SetOutput(std::make_unique<VolumeRecorder>(&volumes));
    Platform::GameObject& o = engine.CreateObject("speaker");
    auto* source = o.AddComponent<Platform::AudioSource>();
    source->Clip(Platform::AudioClip::ParseWav(Silence(10.0), "long.wav"));
    source->Volume(0.7f);
    source->Play();
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_FLOAT_EQ(volumes.begin()->second, 0.7f);

    Platform::AudioListener::Mute(true);
    engine.Frame(1.0 / 60);
    EXPECT_FLOAT_EQ(volumes.begin()->second, 0.f);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FLOAT_EQ(source->Volume(), 0.7f);  // its own setting stays

    Platform::AudioListener::Mute(false);
    engine.Frame(1.0 / 60);
    EXPECT_FLOAT_EQ(volumes.begin()->second, 0.7f);
}

}  // namespace
