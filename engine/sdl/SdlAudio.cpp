#include "engine/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/Log.h"

namespace Platform {

namespace {
// Silences the process's stderr for its lifetime. The sound libraries under SDL print pages of
// diagnostics to stderr when a machine has no sound card; the one warning the game writes (with
// SDL's reason) says all that matters.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (m_saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }

private:
    int m_saved = -1;
};

constexpr int kFirstChannels = 16;
bool g_mixerTaken = false;  // the mixer is one per process

int MixVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)); }
}  // namespace

struct SdlAudioOutput::Samples {
    std::vector<Uint8> bytes;  // whole sample frames
};

// One mixer channel and what it plays.
struct SdlAudioOutput::Channel {
    explicit Channel(int i) : index(i) {}
    int index;                               // on the mixer
    uint32_t voice = 0;                      // 0: free
    std::shared_ptr<const Samples> samples;  // what `chunk` points into, kept while the mixer may read it
    std::vector<Uint8> rotated;              // a loop started part way: the clip from there round to there
    Mix_Chunk chunk{};                       // the view the mixer plays
    int loops = 0;                           // -1: for ever
    bool paused = false;                     // by the game
    bool waiting = false;                    // set up, not started on the mixer yet
};

SdlAudioOutput::SdlAudioOutput() { m_mixChannels.reserve(64); }

SdlAudioOutput::~SdlAudioOutput() {
    if (!m_open) return;
    Mix_SetPostMix(nullptr, nullptr);  // returns once the mixer's thread is out of it
    Mix_HaltChannel(-1);
    Mix_CloseAudio();  // nothing plays any more: the channels' samples can go
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_mixerTaken = false;
}

bool SdlAudioOutput::Open(std::string& reason) {
    if (g_mixerTaken) {
        reason = "the mixer is held by another output";
        return false;
    }
    QuietStderr quiet;
    // The device is opened on a thread SDL did not make (AudioSystem::OpenOutputInBackground): the
    // per-thread data SDL keeps for it (its error text) is released when the open is done, or it
    // would be lost with the thread. Harmless on the main thread: SDL makes it anew when needed.
    struct ReleaseThreadData {
        ~ReleaseThreadData() { SDL_TLSCleanup(); }
    } releaseThreadData;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = std::string("cannot start SDL audio: ") + SDL_GetError();
        return false;
    }
    // Float, whatever the device takes: SDL converts the limited mix to the device's own format.
    if (Mix_OpenAudioDevice(48000, AUDIO_F32SYS, 2, 1024, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0) {
        reason = Mix_GetError();
        if (reason.empty()) reason = "no audio device";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    m_frequency = frequency;
    m_format = format;
    m_channels = channels;
    m_frameBytes = static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8) * channels;
    Mix_AllocateChannels(kFirstChannels);
    for (int i = 0; i < kFirstChannels; ++i) m_mixChannels.push_back(std::make_unique<Channel>(i));
    if (m_format == AUDIO_F32SYS) m_limiter = std::make_unique<Limiter>(m_frequency, m_channels);
    Mix_SetPostMix(&SdlAudioOutput::PostMix, this);
    m_open = true;
    g_mixerTaken = true;
    return true;
}

// ---- the master ----------------------------------------------------------------------------------

namespace {
float PeakOf(const float* samples, size_t count) {
    float peak = 0.f;
    for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(samples[i]));
    return peak;
}
void Raise(std::atomic<float>& meter, float value) {
    float seen = meter.load();
    while (value > seen && !meter.compare_exchange_weak(seen, value)) {
    }
}
}  // namespace

void SdlAudioOutput::PostMix(void* self, uint8_t* stream, int bytes) {
    auto& out = *static_cast<SdlAudioOutput*>(self);
    if (!out.m_limiter || bytes <= 0 || out.m_frameBytes <= 0) return;
    float* samples = reinterpret_cast<float*>(stream);
    const size_t frames = static_cast<size_t>(bytes) / static_cast<size_t>(out.m_frameBytes);
    const size_t count = frames * static_cast<size_t>(out.m_channels);
    Raise(out.m_mixPeak, PeakOf(samples, count));
    out.m_limiter->Process(samples, frames);
    Raise(out.m_outputPeak, PeakOf(samples, count));
    out.m_mixedFrames += frames;
}

// ---- clips -------------------------------------------------------------------------------------

std::shared_ptr<const SdlAudioOutput::Samples> SdlAudioOutput::SamplesOf(const AudioClip& clip) {
    std::weak_ptr<const AudioClip> self = clip.weak_from_this();
    if (self.expired()) return Convert(clip);  // not a shared clip: nothing to key it by
    if (auto it = m_cache.find(&clip); it != m_cache.end()) {
        // While the cached clip lives nothing else can be at its address.
        if (!it->second.clip.expired()) return it->second.samples;
        m_cache.erase(it);
    }
    std::erase_if(m_cache, [](const auto& entry) { return entry.second.clip.expired(); });
    std::shared_ptr<const Samples> samples = Convert(clip);
    m_cache.emplace(&clip, Cached{self, samples});
    return samples;
}

std::shared_ptr<const SdlAudioOutput::Samples> SdlAudioOutput::Convert(const AudioClip& clip) const {
    if (clip.channels <= 0 || clip.frequency <= 0 || clip.samples.empty()) return nullptr;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(std::min(clip.channels, 255)), clip.frequency,
                          m_format, static_cast<Uint8>(m_channels), m_frequency) < 0) {
        Log::Warning("Audio: cannot convert " + clip.path + " for the device (" + SDL_GetError() + ")");
        return nullptr;
    }
    auto out = std::make_shared<Samples>();
    const size_t bytes = clip.samples.size() * sizeof(int16_t);
    out->bytes.resize(bytes * static_cast<size_t>(std::max(cvt.len_mult, 1)));
    std::memcpy(out->bytes.data(), clip.samples.data(), bytes);
    size_t converted = bytes;
    if (cvt.needed) {
        cvt.buf = out->bytes.data();
        cvt.len = static_cast<int>(bytes);
        if (SDL_ConvertAudio(&cvt) != 0) {
            Log::Warning("Audio: cannot convert " + clip.path + " for the device (" + SDL_GetError() + ")");
            return nullptr;
        }
        converted = static_cast<size_t>(cvt.len_cvt);
    }
    out->bytes.resize(converted / m_frameBytes * m_frameBytes);
    out->bytes.shrink_to_fit();
    return out;
}

// ---- voices ------------------------------------------------------------------------------------

SdlAudioOutput::Channel* SdlAudioOutput::Find(uint32_t voice) const {
    for (const auto& c : m_mixChannels)
        if (c->voice == voice) return c.get();
    return nullptr;
}

int SdlAudioOutput::ChannelOf(uint32_t voice) const {
    const Channel* c = voice ? Find(voice) : nullptr;
    return c ? c->index : -1;
}

bool SdlAudioOutput::Waiting(uint32_t voice) const {
    const Channel* c = Find(voice);
    return c && c->waiting;
}

SdlAudioOutput::Channel* SdlAudioOutput::Take(uint32_t voice) {
    if (Channel* c = Find(voice)) return c;
    Channel* c = Find(0);
    if (!c) {
        // Every channel has a voice: twice as many.
        const size_t count = m_mixChannels.size() * 2;
        if (Mix_AllocateChannels(static_cast<int>(count)) != static_cast<int>(count)) return nullptr;
        const size_t first = m_mixChannels.size();
        while (m_mixChannels.size() < count)
            m_mixChannels.push_back(std::make_unique<Channel>(static_cast<int>(m_mixChannels.size())));
        c = m_mixChannels[first].get();
    }
    c->voice = voice;
    return c;
}

void SdlAudioOutput::Start(Channel& c) {
    c.waiting = false;
    if (Mix_PlayChannel(c.index, &c.chunk, c.loops) < 0)
        Log::Warning("Audio: cannot play on mixer channel " + std::to_string(c.index) + " (" + Mix_GetError() + ")");
}

void SdlAudioOutput::Play(uint32_t voice, const AudioClip& clip, double position, float volume, bool loop) {
    if (!m_open || voice == 0) return;
    std::shared_ptr<const Samples> samples = SamplesOf(clip);
    const size_t frames = samples ? samples->bytes.size() / m_frameBytes : 0;
    // The start, in whole frames of the device; a looping clip at its very end starts over.
    size_t start = static_cast<size_t>(std::max(0.0, position) * m_frequency);
    if (start >= frames && loop) start = 0;
    if (start >= frames) return Stop(voice);
    Channel* c = Take(voice);
    if (!c) return;
    // The mixer lets go of the old view before it changes.
    Mix_HaltChannel(c->index);
    c->samples = std::move(samples);
    const size_t total = frames * m_frameBytes, offset = start * m_frameBytes;
    Uint8* base = const_cast<Uint8*>(c->samples->bytes.data());  // the mixer only reads it
    if (loop && offset > 0) {
        // Looping from part way: once round from here, so every later pass is the whole clip.
        c->rotated.resize(total);
        std::memcpy(c->rotated.data(), base + offset, total - offset);
        std::memcpy(c->rotated.data() + (total - offset), base, offset);
        c->chunk.abuf = c->rotated.data();
        c->chunk.alen = static_cast<Uint32>(total);
    } else {
        c->chunk.abuf = base + offset;
        c->chunk.alen = static_cast<Uint32>(total - offset);
    }
    c->chunk.allocated = 0;
    c->chunk.volume = MIX_MAX_VOLUME;
    c->loops = loop ? -1 : 0;
    c->paused = false;
    Mix_Volume(c->index, MixVolume(volume));
    c->waiting = true;
    if (!m_suspended) Start(*c);
}

void SdlAudioOutput::Stop(uint32_t voice) {
    Channel* c = Find(voice);
    if (!c) return;
    Mix_HaltChannel(c->index);
    c->voice = 0;
    c->samples.reset();
    c->chunk = Mix_Chunk{};
    c->paused = false;
    c->waiting = false;
}

void SdlAudioOutput::Pause(uint32_t voice, bool paused) {
    Channel* c = Find(voice);
    if (!c || c->paused == paused) return;
    c->paused = paused;
    if (c->waiting) {
        if (!paused && !m_suspended) Start(*c);
        return;
    }
    if (m_suspended) return;  // held already; resuming the focus looks at `paused`
    if (paused) Mix_Pause(c->index);
    else Mix_Resume(c->index);
}

void SdlAudioOutput::SetVolume(uint32_t voice, float volume) {
    if (Channel* c = Find(voice)) Mix_Volume(c->index, MixVolume(volume));
}

void SdlAudioOutput::Suspend(bool suspended) {
    if (suspended == m_suspended) return;
    m_suspended = suspended;
    if (!m_open) return;
    // No music stream is used: the channels are all the sound there is.
    if (suspended) {
        Mix_Pause(-1);
        return;
    }
    for (const auto& c : m_mixChannels) {
        if (!c->voice || c->paused) continue;
        if (c->waiting) Start(*c);
        else Mix_Resume(c->index);
    }
}

}  // namespace Platform
