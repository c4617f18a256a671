// The desktop backend's sound and focus: the SDL mixer output on SDL's "dummy" audio driver (a
// device that plays into nothing, so every machine has one), and the real-time frame loop pausing
// while the window has no focus.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneData.h"
#include "engine/sdl/Desktop.h"
#include "engine/sdl/Limiter.h"
#include "engine/sdl/ResolutionScale.h"
#include "engine/sdl/SdlAudio.h"

using namespace Platform;

namespace {

// A 16-bit WAV file in memory, every sample frame given by `sample(frame, channel)`.
template <class F>
std::string Wav(int channels, int rate, double seconds, F sample) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const int frames = static_cast<int>(std::lround(seconds * rate));
    std::string data;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) data += u16(static_cast<uint16_t>(sample(f, c)));
    const std::string fmt = u16(1) + u16(channels) + u32(rate) + u32(rate * channels * 2) + u16(channels * 2) + u16(16);
    const std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "data" + u32(data.size()) + data;
    return "RIFF" + u32(body.size()) + body;
}

// One second at `rate`: +8000 for the first half, -8000 for the second.
AudioClipPtr Step(int channels, int rate) {
    return AudioClip::ParseWav(Wav(channels, rate, 1.0, [&](int f, int) { return f < rate / 2 ? 8000 : -8000; }),
                               "step.wav");
}

AudioClip Flat(int value, double seconds = 1.0) {
    return *AudioClip::ParseWav(Wav(1, 8000, seconds, [&](int, int) { return value; }), "flat.wav");
}

// The left sample of device frame `frame` in a chunk of the mixer's float samples, in the 16-bit
// units of the clip it was converted from.
int SampleAt(const Mix_Chunk* chunk, size_t frame, int frameBytes) {
    float s = 0;
    std::memcpy(&s, chunk->abuf + frame * frameBytes, sizeof s);
    return static_cast<int>(std::lround(s * 32768.f));
}

// Hands out one fixed block for as long as nothing else holds it, so a clip made after another
// has gone sits at exactly the same address.
struct Slot {
    alignas(std::max_align_t) unsigned char bytes[1024];
    bool used = false;
};
template <class T>
struct SlotAllocator {
    using value_type = T;
    Slot* slot;
    explicit SlotAllocator(Slot* s) : slot(s) {}
    template <class U>
    SlotAllocator(const SlotAllocator<U>& o) : slot(o.slot) {}
    T* allocate(size_t n) {
        if (!slot->used && n * sizeof(T) <= sizeof slot->bytes) {
            slot->used = true;
            return reinterpret_cast<T*>(slot->bytes);
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) {
        if (reinterpret_cast<unsigned char*>(p) == slot->bytes) slot->used = false;
        else ::operator delete(p);
    }
    template <class U>
    bool operator==(const SlotAllocator<U>& o) const { return slot == o.slot; }
};

// ---- the mixer output ----------------------------------------------------------------------------

class SdlAudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        std::string reason;
        if (!out.Open(reason)) GTEST_SKIP() << "no dummy audio device: " << reason;
        // The mixer adds the voices up in float, with room above full scale for the limiter.
        ASSERT_EQ(out.DeviceFormat(), AUDIO_F32SYS);
        ASSERT_EQ(out.DeviceChannels(), 2);
    }
    const Mix_Chunk* ChunkOf(uint32_t voice) {
        const int ch = out.ChannelOf(voice);
        return ch >= 0 ? Mix_GetChunk(ch) : nullptr;
    }
    size_t Frames(const Mix_Chunk* c) const { return c->alen / out.FrameBytes(); }
    SdlAudioOutput out;
};

TEST_F(SdlAudioOutputTest, ClipsAreConvertedOnceToTheDeviceAndPlayFromTheirStartPosition) {
    const int rate = out.DeviceFrequency();
    const int fb = out.FrameBytes();
    // Any rate and channel count becomes a second at the device's rate with the same sound.
    for (auto [channels, clipRate] : {std::pair{1, 8000}, {2, 44100}, {2, rate}}) {
        SCOPED_TRACE(std::to_string(channels) + " channels at " + std::to_string(clipRate));
        AudioClipPtr clip = Step(channels, clipRate);
        out.Play(1, *clip, 0.0, 1.f, false);
        const Mix_Chunk* c = ChunkOf(1);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(Mix_Playing(out.ChannelOf(1)), 1);
        EXPECT_EQ(c->alen % fb, 0u);
        EXPECT_NEAR(static_cast<double>(Frames(c)), rate, 8.0);
        EXPECT_NEAR(SampleAt(c, rate / 4, fb), 8000, 200);
        EXPECT_NEAR(SampleAt(c, rate * 3 / 4, fb), -8000, 200);
        out.Stop(1);
    }

    AudioClipPtr clip = Step(1, 8000);
    out.Play(1, *clip, 0.0, 1.f, false);
    const Uint8* start = ChunkOf(1)->abuf;
    const size_t whole = Frames(ChunkOf(1));
    // Part way: a view of whole frames into the same converted samples, to the end.
    for (double at : {0.75, 1.0 / 3.0}) {
        SCOPED_TRACE(at);
        out.Play(1, *clip, at, 0.5f, false);
        const Mix_Chunk* c = ChunkOf(1);
        const size_t offset = static_cast<size_t>(c->abuf - start);
        EXPECT_EQ(offset, static_cast<size_t>(at * rate) * fb);
        EXPECT_EQ(c->alen, whole * fb - offset);
        EXPECT_EQ(Mix_Volume(out.ChannelOf(1), -1), MIX_MAX_VOLUME / 2);
    }
    EXPECT_EQ(out.CachedClips(), 1u) << "one conversion per clip";
    // Looping from part way: the first pass starts there, and every pass is the whole clip.
    out.Play(1, *clip, 0.75, 1.f, true);
    const Mix_Chunk* looped = ChunkOf(1);
    const size_t rest = whole - static_cast<size_t>(0.75 * rate);
    EXPECT_EQ(Frames(looped), whole);
    EXPECT_NEAR(SampleAt(looped, 100, fb), -8000, 200);          // from 0.75 s
    EXPECT_NEAR(SampleAt(looped, rest + 100, fb), 8000, 200);    // round to the clip's start
    EXPECT_NEAR(SampleAt(looped, whole - 100, fb), -8000, 200);  // and on up to 0.75 s
    // At its very end a clip played once has nothing left to play.
    out.Play(1, *clip, 1.0, 1.f, false);
    EXPECT_EQ(out.ChannelOf(1), -1);
}

TEST_F(SdlAudioOutputTest, AClipPlayedAfterAnotherIsNeverTakenForItEvenAtTheSameAddress) {
    Slot slot;
    auto make = [&](int value) {
        return std::allocate_shared<const AudioClip>(SlotAllocator<AudioClip>(&slot), Flat(value));
    };
    std::shared_ptr<const AudioClip> first = make(8000);
    out.Play(1, *first, 0.0, 1.f, false);
    // Replaced while playing: the new clip's samples.
    const AudioClip second = Flat(-3000);  // not a shared clip at all
    out.Play(1, second, 0.0, 1.f, false);
    EXPECT_NEAR(SampleAt(ChunkOf(1), 100, out.FrameBytes()), -3000, 100);

    // Gone, and a new clip made where the allocator would put it: in the first one's block, unless
    // something still holds that.
    out.Stop(1);
    first.reset();
    std::shared_ptr<const AudioClip> third = make(5000);
    out.Play(1, *third, 0.0, 1.f, false);
    EXPECT_NEAR(SampleAt(ChunkOf(1), 100, out.FrameBytes()), 5000, 100);
}

TEST_F(SdlAudioOutputTest, PausesStopsVolumesAndASuspensionThatResumesOnlyWhatWasPlaying) {
    const AudioClipPtr clip = std::make_shared<const AudioClip>(Flat(1000, 10.0));
    out.Play(1, *clip, 0.0, 1.f, true);
    out.Play(2, *clip, 0.0, 1.f, false);
    out.Pause(2, true);  // the game's own pause
    const int one = out.ChannelOf(1), two = out.ChannelOf(2);
    ASSERT_NE(one, two);
    EXPECT_EQ(Mix_Paused(one), 0);
    EXPECT_EQ(Mix_Paused(two), 1);
    out.SetVolume(1, 0.25f);
    EXPECT_EQ(Mix_Volume(one, -1), MIX_MAX_VOLUME / 4);

    out.Suspend(true);
    EXPECT_EQ(Mix_Paused(one), 1);
    out.Play(3, *clip, 0.0, 1.f, false);  // started while away: it waits
    EXPECT_TRUE(out.Waiting(3));
    EXPECT_EQ(Mix_Playing(out.ChannelOf(3)), 0);
    out.Play(4, *clip, 0.0, 1.f, false);
    out.Pause(4, true);  // and one the game pauses before the focus is back
    out.Suspend(false);
    EXPECT_EQ(Mix_Paused(one), 0);
    EXPECT_EQ(Mix_Paused(two), 1) << "the game's pause outlasts the suspension";
    EXPECT_FALSE(out.Waiting(3));
    EXPECT_EQ(Mix_Playing(out.ChannelOf(3)), 1);
    EXPECT_TRUE(out.Waiting(4));
    out.Pause(4, false);
    EXPECT_EQ(Mix_Playing(out.ChannelOf(4)), 1);
    out.Pause(2, false);
    EXPECT_EQ(Mix_Paused(two), 0);

    out.Stop(1);
    EXPECT_EQ(Mix_Playing(one), 0);
    EXPECT_EQ(out.ChannelOf(1), -1);
    // More voices than channels: the mixer grows, every voice on a channel of its own.
    std::map<int, uint32_t> owners;
    for (uint32_t v = 10; v < 50; ++v) {
        out.Play(v, *clip, 0.0, 1.f, false);
        const int ch = out.ChannelOf(v);
        ASSERT_GE(ch, 0);
        EXPECT_EQ(Mix_Playing(ch), 1);
        EXPECT_TRUE(owners.emplace(ch, v).second) << "channel " << ch << " given twice";
    }
    EXPECT_TRUE(owners.contains(one)) << "a stopped voice's channel is taken again";
}

// ---- the master ----------------------------------------------------------------------------------

TEST(LimiterTest, KeepsALoudMixUnderTheCeilingAndLeavesAQuietOneAlone) {
    constexpr int kRate = 48000;
    const float pi = std::acos(-1.f);
    // Stereo: a tone of `amplitude` for `seconds`, then one of 0.5 for a second.
    auto mix = [&](float amplitude, double seconds) {
        std::vector<float> v;
        const int loud = static_cast<int>(seconds * kRate);
        for (int f = 0; f < loud + kRate; ++f) {
            const float a = f < loud ? amplitude : 0.5f;
            const float s = a * std::sin(2.f * pi * 440.f * static_cast<float>(f) / kRate);
            v.insert(v.end(), {s, -s});
        }
        return v;
    };
    {
        Limiter limiter(kRate, 2);
        std::vector<float> quiet = mix(0.8f, 0.5), passed = quiet;
        limiter.Process(passed.data(), passed.size() / 2);
        EXPECT_EQ(passed, quiet) << "under the ceiling nothing changes";
        EXPECT_EQ(limiter.Gain(), 1.f);
    }
    // Five full-scale voices at once, for a shot's length.
    Limiter limiter(kRate, 2);
    std::vector<float> loud = mix(5.f, 0.3);
    // In buffers of the mixer's size: the gain carries over from one to the next.
    for (size_t at = 0; at < loud.size(); at += 2 * 1024)
        limiter.Process(loud.data() + at, std::min<size_t>(1024, (loud.size() - at) / 2));
    float peak = 0;
    for (float s : loud) peak = std::max(peak, std::abs(s));
    EXPECT_LE(peak, limiter.Ceiling());
    EXPECT_LT(limiter.Ceiling(), 1.f);
    EXPECT_GT(peak, 0.8f * limiter.Ceiling()) << "turned down just enough, not to silence";
    // A second after the loud part the quiet tone is back to (nearly) its own level.
    EXPECT_GT(limiter.Gain(), 0.97f);
}

// After a cut the gain holds for 50 ms, frame for frame, then rises, and never past what the frame
// in hand allows (a steady signal over the ceiling is not let back up to full gain).
TEST(LimiterTest, HoldsItsGainAfterACutAndNeverRisesPastWhatAFrameAllows) {
    constexpr int kRate = 48000;
    Limiter limiter(kRate, 1);
    auto feed = [&](float sample) {
        limiter.Process(&sample, 1);
        return limiter.Gain();
    };
    const float cut = feed(2.f);
    EXPECT_NEAR(cut, limiter.Ceiling() / 2.f, 1e-6f);
    const int hold = kRate / 20;
    for (int f = 0; f < hold; ++f) ASSERT_EQ(feed(0.5f), cut) << "held at frame " << f;
    EXPECT_GT(feed(0.5f), cut) << "rising once the hold is over";
    // A steady 1.0 allows ceiling / 1.0: the gain climbs to it and stays under it.
    const float allowed = limiter.Ceiling();
    float gain = 0.f;
    for (int f = 0; f < kRate; ++f) {
        gain = feed(1.f);
        ASSERT_LE(gain, allowed) << "frame " << f;
    }
    EXPECT_NEAR(gain, allowed, 1e-3f);
}

// The worst overlap the game makes: the busiest red phase's shots (every picked contestant's and the
// player's, fired in one frame), two cannon balls, the runner's hit sound, the red sting and the
// music, each at the volume the shipped scenes give it, mixed by the real mixer on the dummy device.
TEST_F(SdlAudioOutputTest, TheWorstOverlapOfTheGamesSoundsStaysUnderFullScale) {
    namespace fs = std::filesystem;
    const fs::path assets = SG_ASSETS;
    auto json = [&](const std::string& file) {
        std::ifstream in(assets / file);
        return nlohmann::json::parse(in);
    };
    // The volume of the first audio source playing `clip` in `file`.
    auto volume = [&](const std::string& file, const std::string& clip) {
        std::function<float(const nlohmann::json&)> find = [&](const nlohmann::json& j) -> float {
            if (j.is_object() && j.value("type", "") == "AudioSource" && j.contains("fields") &&
                j["fields"].value("clip", "").ends_with(clip))
                return j["fields"].value("volume", 1.f);
            if (j.is_structured())
                for (const auto& v : j)
                    if (float found = find(v); found >= 0) return found;
            return -1.f;
        };
        const float v = find(json(file));
        EXPECT_GE(v, 0.f) << "no source of " << clip << " in " << file;
        return v;
    };
    auto clip = [&](const std::string& name) {
        std::ifstream in(assets / "sounds" / name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return AudioClip::Parse(bytes.str(), name);
    };
    // The most contestants one red phase shoots: k - 1 for the largest k drawn (below the bound).
    int picked = 0;
    const nlohmann::json build = json("scenes/build.json");
    for (const auto& name : build["scenes"]) {
        std::function<void(const nlohmann::json&)> find = [&](const nlohmann::json& j) {
            if (j.is_object() && j.value("type", "") == "CharactersManager")
                picked = std::max(picked, j["fields"].value("maxDeadCharacters", 0) - 2);
            if (j.is_structured())
                for (const auto& v : j) find(v);
        };
        find(json("scenes/" + name.get<std::string>() + ".json"));
    }
    ASSERT_GE(picked, 1);
    struct Voice {
        AudioClipPtr clip;
        float volume;
        int count;
    };
    const Voice voices[] = {
        {clip("gunshot.ogg"), volume("templates/bullet.json", "gunshot.ogg"), picked + 1},
        {clip("cannon.ogg"), volume("templates/ball.json", "cannon.ogg"), 2},
        {clip("hit.ogg"), volume("templates/runner.json", "hit.ogg"), 1},
        {clip("sting_red.ogg"), volume("scenes/Level1.json", "sting_red.ogg"), 1},
        {clip("music_loop.ogg"), volume("scenes/Start.json", "music_loop.ogg"), 1},
    };
    uint32_t voice = 1;
    for (const Voice& v : voices)
        for (int i = 0; i < v.count; ++i) out.Play(voice++, *v.clip, 0.0, v.volume, false);
    // Until the longest of the effects (the cannon's) has been mixed; the dummy device plays in
    // real time.
    const uint64_t until = static_cast<uint64_t>(1.2 * out.DeviceFrequency());
    for (int waited = 0; out.MixedFrames() < until && waited < 10000; waited += 10) SDL_Delay(10);
    ASSERT_GE(out.MixedFrames(), until) << "the dummy device did not play";
    EXPECT_GT(out.MixPeak(), 1.f) << "the overlap adds up past full scale";
    EXPECT_LT(out.Ceiling(), 1.f);
    EXPECT_LE(out.OutputPeak(), out.Ceiling()) << "the device was handed a clipping mix";
}

// ---- focus in the frame loop ---------------------------------------------------------------------

// Notes each frame it sees, and the pointer's releases.
struct FrameProbe : Component {
    std::vector<float> deltas;
    int releases = 0;
    void Update() override {
        deltas.push_back(Time::UnscaledDeltaTime());
        if (Input::GetMouseButtonUp(0)) ++releases;
    }
};

void PushMouseButton(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 270;
    e.button.y = 480;
    SDL_PushEvent(&e);
}

void PushWindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
}

void PushFocus(bool gained) { PushWindowEvent(gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST); }

// A hidden window without vsync on the test assets; null, with the reason, when none opens.
std::unique_ptr<Desktop> OpenHidden(std::string& reason) {
    WindowConfig config;
    config.hidden = true;
    config.vsync = false;
    return Desktop::Open(config, SG_TEST_ASSETS, reason);
}

// Notes each time the game is told it lost the focus.
struct FocusProbe : Component {
    int lost = 0;
    void OnApplicationFocus(bool hasFocus) override { lost += hasFocus ? 0 : 1; }
};

TEST(DesktopFocusTest, WithoutTheFocusNoFrameRunsAndEverySoundHoldsUntilItComesBack) {
    // (The pass that finds the focus gone draws one frame of no time: the window shows what the
    // game made of the loss, a level's pause page.)
    // (Also: the left button, held when the focus goes and let go while away, is found released
    // when the focus comes back: the events of passes without a frame wait for the next frame.)
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    std::string reason;
    std::unique_ptr<Desktop> desktop = OpenHidden(reason);
    if (!desktop) GTEST_SKIP() << "no window: " << reason;
    LogCapture log;
    auto engine = std::make_unique<Engine>();
    desktop->Install(*engine, /*realTime=*/true);
    auto* mixer = dynamic_cast<SdlAudioOutput*>(&AudioSystem::Of(*engine)->Output());
    engine->SetSceneLibrary(SceneLibrary::FromFiles(
        {{"scenes/build.json", R"({"scenes":["S"]})"},
         {"scenes/S.json", R"({"objects":[{"name":"Camera","components":[{"type":"Camera"}]},
            {"name":"Music","components":[{"type":"AudioSource",
                                           "fields":{"clip":"music.wav","loop":true,"playOnAwake":true}}]}]})"},
         {"music.wav", Wav(1, 8000, 30.0, [](int, int) { return 0; })}}));
    engine->LoadSceneNow(0);
    auto* probe = engine->CreateObject("Probe").AddComponent<FrameProbe>();
    auto* music = engine->Find("Music")->GetComponent<AudioSource>();
    const uint32_t voice = 1;  // the first source's

    desktop->Run(*engine, 2);
    PushMouseButton(SDL_MOUSEBUTTONDOWN);
    desktop->Run(*engine, 1);
    ASSERT_EQ(probe->deltas.size(), 3u);
    ASSERT_TRUE(Input::GetMouseButton(0));
    const double played = music->Time();

    PushFocus(false);
    desktop->Run(*engine, 1);
    PushMouseButton(SDL_MOUSEBUTTONUP);
    desktop->Run(*engine, 2);
    EXPECT_FALSE(engine->HasFocus());
    ASSERT_EQ(probe->deltas.size(), 4u) << "one frame as the focus goes, none while away";
    EXPECT_EQ(probe->deltas[3], 0.f) << "the frame drawn as the focus goes takes no time";
    probe->deltas.pop_back();
    EXPECT_TRUE(AudioSystem::Of(*engine)->Suspended());
    EXPECT_EQ(music->Time(), played);
    if (mixer) {
        EXPECT_EQ(Mix_Paused(mixer->ChannelOf(voice)), 1);
    }

    // Back after a while away, within one run: the first frame back is a frame, not the time away.
    SDL_InitSubSystem(SDL_INIT_TIMER);
    const SDL_TimerID timer = SDL_AddTimer(
        400,
        [](Uint32, void*) -> Uint32 {
            PushFocus(true);
            return 0;
        },
        nullptr);
    desktop->Run(*engine, 12);
    SDL_RemoveTimer(timer);
    EXPECT_TRUE(engine->HasFocus());
    EXPECT_FALSE(AudioSystem::Of(*engine)->Suspended());
    ASSERT_GT(probe->deltas.size(), 3u) << "frames run again";
    ASSERT_LT(probe->deltas.size(), 12u + 3u) << "the passes away count toward the run's bound";
    for (size_t i = 3; i < probe->deltas.size(); ++i) EXPECT_LT(probe->deltas[i], 0.3f) << "frame " << i;
    EXPECT_GT(music->Time(), played);
    if (mixer) {
        EXPECT_EQ(Mix_Paused(mixer->ChannelOf(voice)), 0);
    }
    EXPECT_EQ(probe->releases, 1) << "the release made while away reaches the first frame back";
    EXPECT_FALSE(Input::GetMouseButton(0));
    engine.reset();
    SDL_QuitSubSystem(SDL_INIT_TIMER);
}

TEST(DesktopFocusTest, AScreenshotsFramesPlayOnWhileAnotherWindowTakesTheFocus) {
    // Other windows on the same desktop (another game's shot, say) take the focus or cover this
    // one meanwhile: the simulated frames must not pause the game for that.
    std::string reason;
    std::unique_ptr<Desktop> desktop = OpenHidden(reason);
    if (!desktop) GTEST_SKIP() << "no window: " << reason;
    auto engine = std::make_unique<Engine>();
    desktop->Install(*engine, /*realTime=*/false);
    engine->SetSceneLibrary(SceneLibrary::FromFiles(
        {{"scenes/build.json", R"({"scenes":["S"]})"},
         {"scenes/S.json", R"({"objects":[{"name":"Camera","components":[{"type":"Camera"}]}]})"}}));
    engine->LoadSceneNow(0);
    auto* focus = engine->CreateObject("Probe").AddComponent<FocusProbe>();
    desktop->onFirstFrame = [] {
        PushFocus(false);
        PushWindowEvent(SDL_WINDOWEVENT_HIDDEN);
        PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    };
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("stopgo-focus-shot-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(desktop->Screenshot(*engine, 4, file, reason)) << reason;
    std::filesystem::remove(file);
    EXPECT_TRUE(engine->HasFocus());
    EXPECT_EQ(focus->lost, 0);
    engine.reset();
}

}  // namespace

// The window's frame-time log (--timings): the median, a high percentile, the longest and the
// frames over a display frame, to its 0.1 ms step; a frame past the last step is still counted.
// Without a target the window draws no faster than the display shows frames (a little above its
// rate, so a vsync'd swap is never held back); a target or a slow machine's rate holds as given.
TEST(FrameHoldTest, TheDisplaysRateATargetOrASlowMachinesRate) {
    struct Case {
        int target, refresh;
        double minFrame, hold;
    } cases[] = {
        {-1, 60, 0.0, 1.0 / 62}, {-1, 144, 0.0, 1.0 / 146}, {-1, 0, 0.0, 1.0 / 62},  // unknown: 60 assumed
        {0, 59, 0.0, 1.0 / 61},  {10, 60, 0.0, 0.1},        {120, 60, 0.0, 1.0 / 120},
        {-1, 60, 0.1, 0.1},      {30, 60, 0.01, 1.0 / 30},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FrameHoldSeconds(c.target, c.refresh, c.minFrame), c.hold)
            << "target " << c.target << ", display " << c.refresh << " Hz, min " << c.minFrame;
}

// A held frame sleeps all but the last fraction of a millisecond of its wait, however the wait
// falls against whole milliseconds and however much a sleep overshoots, and it never ends early.
// The fake clock costs a microsecond a read, so watching the clock shows as time spent reading.
TEST(FrameHoldTest, SleepsAllButTheLastFractionOfAMillisecond) {
    struct Case {
        double wait, overshoot;  // seconds
    } cases[] = {{0.0109, 0.0}, {0.0109, 8e-5}, {0.0161, 0.003}, {1e-4, 0.0}, {-0.001, 0.0}, {0.0, 0.0}};
    for (const Case& c : cases) {
        double clock = 1.0, watched = 0.0;
        const double deadline = clock + c.wait;
        HoldUntil(
            deadline,
            [&] {
                const double t = clock;
                clock += 1e-6;
                watched += 1e-6;
                return t;
            },
            [&](double seconds) {
                ASSERT_GT(seconds, 0.0);
                clock += seconds + c.overshoot;
            });
        EXPECT_GE(clock, deadline) << "wait " << c.wait << " s, overshoot " << c.overshoot << " s";
        EXPECT_LE(watched, kHoldWatchSeconds + 3e-6) << "wait " << c.wait << " s, overshoot " << c.overshoot << " s";
    }
}

// The world's resolution follows the frames' own times: down a step while a run of frames is over
// the budget, never below the floor (a share of the window, or 480 pixels wide); up a step only
// where the finer frame would still keep well within the budget, so it settles instead of pumping;
// back, for good, where a step down did not make the frames quicker; a few long frames among
// quick ones (the median) move nothing. A frame here costs `fixed` plus `pixels` at full scale,
// times the share of the pixels drawn.
TEST(ResolutionScaleTest, FollowsTheFramesWithinItsFloorAndDoesNotPump) {
    struct Phase {
        double fixedMs, pixelsMs;
        int runs;
        float scale;  // after them
        double upscaleMs = 0.0;  // added below full resolution
    };
    struct Case {
        const char* what;
        int width;
        std::vector<Phase> phases;
    } cases[] = {
        {"quick frames", 1080, {{2, 3, 10, 1.f}}},
        {"slow frames: a step a run, a run to settle", 1080, {{2, 18, 1, 0.9f}, {2, 18, 1, 0.9f}, {2, 18, 1, 0.8f}}},
        {"slow frames down to the floor", 1080, {{2, 38, 20, 0.6f}}},
        {"a narrow window's floor is 480 pixels", 540, {{2, 38, 20, 480.f / 540.f}}},
        {"room, but not for a finer step: it stays", 1080, {{2, 18, 4, 0.8f}, {2.5, 9.5, 20, 0.8f}}},
        {"room for finer steps: back up to full", 1080, {{2, 18, 4, 0.8f}, {1, 5, 2, 0.9f}, {1, 5, 2, 1.f}}},
        {"over the budget again: another step down", 1080, {{2, 18, 4, 0.8f}, {5, 12, 1, 0.7f}}},
        {"coarser but no quicker: back to full, and it stays", 1080, {{20, 0, 1, 0.9f}, {20, 0, 2, 1.f}, {20, 0, 10, 1.f}}},
        {"each step quicker than the last but slower than full: back to full", 1080,
         {{2, 18, 3, 0.8f}, {2, 18, 2, 1.f, 9.0}, {2, 18, 10, 1.f, 9.0}}},
    };
    for (const Case& c : cases) {
        ResolutionScale scale;
        int run = 0;
        for (const Phase& phase : c.phases) {
            for (int r = 0; r < phase.runs; ++r, ++run)
                for (int f = 0; f < ResolutionScale::kRun; ++f) {
                    const double s = scale.Scale();
                    const double ms = f % 10 == 0 ? 80.0  // every tenth frame long
                                                  : phase.fixedMs + phase.pixelsMs * s * s + (s < 1.0 ? phase.upscaleMs : 0.0);
                    scale.Add(ms * 1e-3, c.width);
                }
            EXPECT_NEAR(scale.Scale(), phase.scale, 1e-5) << c.what << ", after run " << run;
        }
    }
}

TEST(FrameTimesTest, PercentilesLongestAndFramesOverABudget) {
    // Frames of a run as (how many, seconds), then a percentile, and a budget with the frames over it.
    struct Case {
        const char* what;
        std::vector<std::pair<int, double>> frames;
        double fraction, percentile, budget;
        long over;
    } cases[] = {
        {"no frames", {}, 0.5, 0.0, 0.0, 0},
        {"smooth, one stall", {{90, 0.00605}, {9, 0.020}, {1, 0.25}}, 0.5, 0.0061, 1.0 / 60, 10},
        {"smooth, one stall", {{90, 0.00605}, {9, 0.020}, {1, 0.25}}, 0.9, 0.0061, 0.1, 1},
        {"smooth, one stall", {{90, 0.00605}, {9, 0.020}, {1, 0.25}}, 0.99, 0.0201, 0.0, 100},
        {"smooth, one stall", {{90, 0.00605}, {9, 0.020}, {1, 0.25}}, 1.0, 0.25, 0.3, 0},
        // More than 1 % of the frames stall: the 99th percentile is one of them, not the longest.
        {"five stalls in a hundred", {{95, 0.016}, {1, 0.120}, {1, 0.130}, {1, 0.1384}, {1, 0.1505}, {1, 0.1907}},
         0.99, 0.151, 0.125, 4},
        {"five stalls in a hundred", {{95, 0.016}, {1, 0.120}, {1, 0.130}, {1, 0.1384}, {1, 0.1505}, {1, 0.1907}},
         0.97, 0.131, 0.1, 5},
        {"stalls of seconds", {{97, 0.016}, {1, 1.5}, {1, 2.25}, {1, 4.0}}, 0.98, 1.51, 2.0, 2},
        {"stalls of seconds", {{97, 0.016}, {1, 1.5}, {1, 2.25}, {1, 4.0}}, 0.99, 2.26, 3.0, 1},
        {"a frame past the last step", {{98, 0.016}, {1, 9.995}, {1, 12.0}}, 0.99, 10.0, 10.0, 1},
        {"a frame past the last step", {{98, 0.016}, {1, 9.995}, {1, 12.0}}, 1.0, 12.0, 0.0, 100},
    };
    for (const Case& c : cases) {
        FrameTimes times;
        int frames = 0;
        double longest = 0.0;
        for (auto [n, seconds] : c.frames) {
            for (int i = 0; i < n; ++i) times.Add(seconds);
            frames += n;
            longest = std::max(longest, seconds);
        }
        EXPECT_EQ(times.Frames(), frames) << c.what;
        EXPECT_DOUBLE_EQ(times.Longest(), longest) << c.what;
        EXPECT_NEAR(times.Percentile(c.fraction), c.percentile, 1e-9) << c.what << ", fraction " << c.fraction;
        EXPECT_EQ(times.Over(c.budget), c.over) << c.what << ", over " << c.budget << " s";
    }
}
