#pragma once
// Sound on the desktop: an AudioOutput on an SDL audio device, with its own small mixer. Each voice
// (one audio source) reads its clip's 16-bit samples directly, resampled to the device rate and
// spread over two channels, at its volume, once or looping. The audio system stops a voice before
// its clip can go away (a source that changes clip, is disabled or destroyed stops first), and
// every call takes the device lock, so the mixer never reads a clip that is gone.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Audio.h"

namespace Platform {

class SdlAudioOutput : public AudioOutput {
public:
    SdlAudioOutput() { m_voices.reserve(32); }
    ~SdlAudioOutput() override;

    bool Open(std::string& reason) override;
    void Play(uint32_t voice, const AudioClip& clip, double position, float volume, bool loop) override;
    void Stop(uint32_t voice) override;
    void Pause(uint32_t voice, bool paused) override;
    void SetVolume(uint32_t voice, float volume) override;
    void SetLoop(uint32_t voice, bool loop) override;

    int DeviceFrequency() const { return m_frequency; }

private:
    struct Voice {
        uint32_t id = 0;  // 0: free
        const AudioClip* clip = nullptr;
        double position = 0.0;  // in clip sample frames
        double step = 1.0;      // clip frames per device frame
        float volume = 1.f;
        bool loop = false;
        bool paused = false;
    };
    static void Callback(void* self, uint8_t* stream, int bytes);
    void Mix(float* out, int frames);
    Voice* Find(uint32_t id);

    uint32_t m_device = 0;
    int m_frequency = 0;
    std::vector<Voice> m_voices;  // guarded by the device lock
};

}  // namespace Platform
