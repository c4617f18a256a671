#pragma once
// Sound on the desktop: an AudioOutput through SDL2_mixer. Each voice (one audio source) has a
// mixer channel of its own; each clip is converted once to the device's format and kept for as long
// as the clip lives, and a voice plays a view into those samples from its start position. The audio
// system stops a voice before its clip can go away, and a channel also holds the converted samples
// it plays, so the mixer never reads memory that is gone.
//
// The mixer works in 32-bit float, so voices that overlap add up past full scale without clipping;
// the master limiter (Limiter.h) then brings the sum back under full scale before SDL hands it to
// the device in the device's own format.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/sdl/Limiter.h"

namespace Platform {

class SdlAudioOutput : public AudioOutput {
public:
    SdlAudioOutput();
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Opens the default device (one output at a time: the mixer is one per process).
    bool Open(std::string& reason) override;
    void Play(uint32_t voice, const AudioClip& clip, double position, float volume, bool loop) override;
    void Stop(uint32_t voice) override;
    void Pause(uint32_t voice, bool paused) override;
    void SetVolume(uint32_t voice, float volume) override;
    void Suspend(bool suspended) override;

    // The opened device: sample frames per second, SDL's sample format, speaker channels, and the
    // bytes of one sample frame.
    int DeviceFrequency() const { return m_frequency; }
    uint16_t DeviceFormat() const { return m_format; }
    int DeviceChannels() const { return m_channels; }
    int FrameBytes() const { return m_frameBytes; }
    // The mixer channel that `voice` holds, or -1.
    int ChannelOf(uint32_t voice) const;
    // Whether `voice` waits to start on the mixer: it was played while suspended (and, if the game
    // paused it meanwhile, until the game resumes it).
    bool Waiting(uint32_t voice) const;
    // Clips whose converted samples are kept.
    size_t CachedClips() const { return m_cache.size(); }

    // The meter on the master, fed by the mixer's thread: sample frames mixed, and the largest
    // sample magnitude of the mix (before the limiter) and of what the device was handed (after
    // it), since the output opened. Full scale is 1.
    uint64_t MixedFrames() const { return m_mixedFrames.load(); }
    float MixPeak() const { return m_mixPeak.load(); }
    float OutputPeak() const { return m_outputPeak.load(); }
    // The level the limiter holds every sample under.
    float Ceiling() const { return m_limiter ? m_limiter->Ceiling() : 1.f; }

private:
    struct Samples;  // a clip in the device's format
    struct Channel;
    struct Cached {
        std::weak_ptr<const AudioClip> clip;  // expired: the clip is gone, whatever now sits at its address
        std::shared_ptr<const Samples> samples;  // null: the clip cannot be converted
    };
    std::shared_ptr<const Samples> SamplesOf(const AudioClip& clip);
    std::shared_ptr<const Samples> Convert(const AudioClip& clip) const;
    Channel* Find(uint32_t voice) const;
    Channel* Take(uint32_t voice);
    void Start(Channel& c);
    // After the mixer has mixed every channel into `stream`, on its thread.
    static void PostMix(void* self, uint8_t* stream, int bytes);

    bool m_open = false;
    bool m_suspended = false;
    int m_frequency = 0;
    uint16_t m_format = 0;
    int m_channels = 0;
    int m_frameBytes = 0;
    // Index = mixer channel. Each channel stays at its address: the mixer reads its chunk.
    std::vector<std::unique_ptr<Channel>> m_mixChannels;
    std::unordered_map<const AudioClip*, Cached> m_cache;
    // Used on the mixer's thread only, once open.
    std::unique_ptr<Limiter> m_limiter;
    std::atomic<uint64_t> m_mixedFrames{0};
    std::atomic<float> m_mixPeak{0.f}, m_outputPeak{0.f};
};

}  // namespace Platform
