/*
 * Plays clips through an SDL audio device by mixing voices in software. The game side adds and
 * changes voices by id, while SDL's audio thread calls Callback, which has Mix add them into the
 * output buffer. Both sides share the voice list, so the game side takes the device lock around
 * each change; SDL holds the same lock during the callback. A voice with id 0 is a free slot.
 * Voices point at their clip's samples without copying them, so a clip must outlive its playback.
 */
#include "platform/sdl/SdlAudio.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Platform {

namespace {
// Holds the device lock for one call: the mixer runs on SDL's audio thread.
class DeviceLock {
public:
    explicit DeviceLock(SDL_AudioDeviceID d) : m_device(d) {
        // Device 0 means none is open; then no callback runs and there is nothing to lock.
        if (m_device) SDL_LockAudioDevice(m_device);
    }
    ~DeviceLock() {
        if (m_device) SDL_UnlockAudioDevice(m_device);
    }

private:
    SDL_AudioDeviceID m_device;
};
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
        // dup2 made stderr a copy of this descriptor, so the original can go.
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        // Without a saved copy stderr was never redirected, so there is nothing to restore.
        if (m_saved < 0) return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }

private:
    int m_saved = -1;
};
}  // namespace

SdlAudioOutput::~SdlAudioOutput() {
    if (m_device) {
        // Closing ends the callback, which uses this object's voices, before they are destroyed.
        SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool SdlAudioOutput::Open(std::string& reason) {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = std::string("cannot start SDL audio: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    // Only the frequency may differ from the request; SDL converts the rest, so Mix can count on
    // stereo floats.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!m_device) {
        // Read before the subsystem is shut down, as later SDL calls may replace the message.
        reason = SDL_GetError();
        if (reason.empty()) reason = "no audio device";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_frequency = have.freq;
    // SDL opens devices paused; the callback starts with this call.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

SdlAudioOutput::Voice* SdlAudioOutput::Find(uint32_t id) {
    for (Voice& v : m_voices)
        if (v.id == id) return &v;
    return nullptr;
}

void SdlAudioOutput::Play(uint32_t voice, const AudioClip& clip, double position, float volume, bool loop) {
    // A clip with nothing to play still ends what the voice was playing before.
    if (clip.channels <= 0 || clip.frequency <= 0 || clip.samples.empty()) return Stop(voice);
    DeviceLock lock(m_device);
    Voice* v = Find(voice);
    // A known id restarts in its own slot; otherwise a free slot is reused before the list grows.
    if (!v) v = Find(0);
    if (!v) v = &m_voices.emplace_back();
    v->id = voice;
    v->clip = &clip;
    // Seconds become source frames: 1.5 s of a 44100 Hz clip starts at frame 66150.
    v->position = std::max(0.0, position) * clip.frequency;
    // Source frames per output frame, which resamples the clip: 44100 Hz on a 48000 Hz device
    // advances 0.91875 each time.
    v->step = static_cast<double>(clip.frequency) / std::max(m_frequency, 1);
    v->volume = volume;
    v->loop = loop;
    v->paused = false;
}

void SdlAudioOutput::Stop(uint32_t voice) {
    DeviceLock lock(m_device);
    if (Voice* v = Find(voice)) *v = Voice{};
}

void SdlAudioOutput::Pause(uint32_t voice, bool paused) {
    DeviceLock lock(m_device);
    // Mix skips a paused voice without moving its position, so it goes on from the same place.
    if (Voice* v = Find(voice)) v->paused = paused;
}

void SdlAudioOutput::SetVolume(uint32_t voice, float volume) {
    DeviceLock lock(m_device);
    if (Voice* v = Find(voice)) v->volume = volume;
}

void SdlAudioOutput::SetLoop(uint32_t voice, bool loop) {
    DeviceLock lock(m_device);
    if (Voice* v = Find(voice)) v->loop = loop;
}

void SdlAudioOutput::Callback(void* self, uint8_t* stream, int bytes) {
    // One frame is two floats, 8 bytes: a buffer of 8192 bytes holds 1024 frames.
    static_cast<SdlAudioOutput*>(self)->Mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float) * 2));
}

void SdlAudioOutput::Mix(float* out, int frames) {
    // Voices are added on top of each other, so the buffer has to start silent.
    std::fill(out, out + frames * 2, 0.f);
    for (Voice& v : m_voices) {
        if (!v.id || v.paused || !v.clip) continue;
        const AudioClip& c = *v.clip;
        const int ch = c.channels;
        const int length = c.SampleFrames();
        const int16_t* s = c.samples.data();
        constexpr float kScale = 1.f / 32768.f;
        for (int i = 0; i < frames; ++i) {
            if (v.position >= length) {
                if (!v.loop || length == 0) {
                    v = Voice{};  // played out
                    break;
                }
                // Keeps the fraction past the end, so the loop stays in time: position 1000.5 in a
                // clip of 1000 frames becomes 0.5.
                v.position = std::fmod(v.position, static_cast<double>(length));
            }
            // Linear interpolation between neighbouring frames (wrapping when looping).
            const int a = static_cast<int>(v.position);
            // The last frame blends into frame 0 when looping and otherwise with itself, so no
            // read passes the end.
            const int b = a + 1 < length ? a + 1 : (v.loop ? 0 : a);
            const float t = static_cast<float>(v.position - a);
            const float l = (s[a * ch] + (s[b * ch] - s[a * ch]) * t) * kScale;
            // A mono clip feeds both sides from its one channel; with more than two, just the
            // first two are heard.
            const int r0 = ch > 1 ? 1 : 0;
            const float r = (s[a * ch + r0] + (s[b * ch + r0] - s[a * ch + r0]) * t) * kScale;
            out[i * 2] += l * v.volume;
            out[i * 2 + 1] += r * v.volume;
            v.position += v.step;
        }
    }
    // Clamped once after all voices are summed: two at 0.8 make 1.6, which becomes 1.
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
}

}  // namespace Platform
