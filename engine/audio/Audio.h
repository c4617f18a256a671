#pragma once
// Sound: clips read from the sound files of the assets folder (Ogg Vorbis or WAV), audio source
// components that play them, and the audio service that keeps every source's play state and
// hands the actual sound to an output. Headless runs use the null output, which plays nothing but
// keeps the same state (the position advances with unscaled time, a clip played once stops at its
// end), so tests and bots see exactly what a player would hear, and when.
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/scene/Registry.h"

namespace Platform {

class Engine;

// A sound file that cannot be used; the message names the file.
struct AudioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decoded PCM sound: 16-bit samples, interleaved by channel. Clips are shared (AudioClipPtr), so an
// output can tell a clip it has prepared from a later one at the same address.
struct AudioClip : std::enable_shared_from_this<AudioClip> {
    std::string path;
    int channels = 0;
    int frequency = 0;       // samples per second per channel
    int bitsPerSample = 0;   // of a WAV file (8 or 16), 16 for Ogg Vorbis; samples are kept as 16-bit
    std::vector<int16_t> samples;

    int SampleFrames() const { return channels > 0 ? static_cast<int>(samples.size()) / channels : 0; }
    double Length() const { return frequency > 0 ? static_cast<double>(SampleFrames()) / frequency : 0.0; }

    // Parses RIFF/WAVE PCM (8-bit unsigned or 16-bit signed, any channel count); `name` is what
    // error messages call the file. Throws AudioError.
    static std::shared_ptr<const AudioClip> ParseWav(std::string_view bytes, const std::string& name);
    // Decodes an Ogg Vorbis stream whole (any channel count); throws AudioError naming the file.
    static std::shared_ptr<const AudioClip> ParseOggVorbis(std::string_view bytes, const std::string& name);
    // Ogg Vorbis when the bytes start as an Ogg stream does, WAV otherwise.
    static std::shared_ptr<const AudioClip> Parse(std::string_view bytes, const std::string& name);
};

// What a field, a record or a source holds: shared, read-only, possibly none.
using AudioClipPtr = std::shared_ptr<const AudioClip>;

template <>
struct FieldTraits<AudioClipPtr> {
    // A path text of the assets folder ("sounds/coin.ogg") or null.
    static void Read(AudioClipPtr& v, const FieldValue& j, const ReadContext&);
    static void Copy(const AudioClipPtr& s, AudioClipPtr& d, const CloneMap&) { d = s; }
};

// Where sound goes. The window backend implements one on the audio device; a voice is one audio
// source. Calls come from the main thread, in the frame's audio phase or from game code.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens the device; false (with a reason) leaves the game silent.
    virtual bool Open(std::string& /*reason*/) { return true; }
    // Starts `clip` on `voice` from `position` seconds, unpaused (replacing what it played). A
    // looping clip started part way loops the whole clip after its first pass. A source whose loop
    // setting changes while it plays is started again from where it is, with the new setting.
    virtual void Play(uint32_t voice, const AudioClip& clip, double position, float volume, bool loop) = 0;
    virtual void Stop(uint32_t voice) = 0;
    virtual void Pause(uint32_t voice, bool paused) = 0;
    virtual void SetVolume(uint32_t voice, float volume) = 0;
    // Holds every voice where it is while set (the application lost the focus), including voices
    // started meanwhile; clearing it resumes the voices that are not paused themselves.
    virtual void Suspend(bool /*suspended*/) {}
};

// Plays nothing.
class NullAudioOutput : public AudioOutput {
public:
    void Play(uint32_t, const AudioClip&, double, float, bool) override {}
    void Stop(uint32_t) override {}
    void Pause(uint32_t, bool) override {}
    void SetVolume(uint32_t, float) override {}
};

class AudioSource;

// The audio service: clip loading (cached by path), the play state of every source, the output.
class AudioSystem {
public:
    explicit AudioSystem(std::unique_ptr<AudioOutput> output = std::make_unique<NullAudioOutput>());
    ~AudioSystem();

    // Closes the current output, then opens `output`; on failure writes one warning line and keeps
    // the game silent.
    void SetOutput(std::unique_ptr<AudioOutput> output);
    // Opens `output` on a thread of its own, so that a slow device probe holds up no frame; the
    // game stays silent meanwhile (sources advance as usual). The first Update after it is open
    // switches to it, whatever plays then going on from where it is; a failure writes the one
    // warning of SetOutput and keeps the game silent.
    void OpenOutputInBackground(std::unique_ptr<AudioOutput> output);
    // Whether an output is still being opened in the background.
    bool OpeningOutput() const { return m_opened.valid(); }
    // Waits until an output opening in the background is open (or has failed) and switches to it.
    void WaitForOutput();
    AudioOutput& Output() const { return *m_output; }

    // A clip by path relative to the assets folder of the engine's scene library; throws AudioError
    // naming the file when it is missing or not a usable sound file.
    AudioClipPtr LoadClip(const std::string& path);

    // Advances every playing source by unscaled time; a clip played once stops at its end.
    void Update(float unscaledDt);

    // While set (the application has no focus) every source holds where it is: positions do not
    // advance and the output is silent. Clearing it resumes the sources that were playing; one the
    // game paused stays paused.
    bool Suspended() const { return m_suspended; }
    void Suspended(bool suspended);

    // The engine's audio system, or null when another audio service is installed.
    static AudioSystem* Of(Engine& engine);

    // Silences every source while set (the player's mute setting); sources keep playing silently,
    // so unmuting resumes them where they are.
    bool Muted() const { return m_muted; }
    void Muted(bool muted) { m_muted = muted; }

private:
    friend class AudioSource;
    void Add(AudioSource* s);
    void Remove(AudioSource* s);
    // Makes `output` (opened, or failed with `reason`) the output.
    void Install(std::unique_ptr<AudioOutput> output, bool opened, const std::string& reason);
    // Waits for an output opening in the background and drops it.
    void AbandonOpening();

    std::unique_ptr<AudioOutput> m_output;
    std::unique_ptr<AudioOutput> m_opening;  // being opened by the task of m_opened
    std::future<bool> m_opened;
    std::string m_openReason;
    std::map<std::string, AudioClipPtr, std::less<>> m_clips;
    std::vector<AudioSource*> m_sources;  // live sources
    uint32_t m_nextVoice = 1;
    bool m_muted = false;
    bool m_suspended = false;
};

// The listener of the running game: the master mute.
struct AudioListener {
    static bool Mute();
    static void Mute(bool muted);
};

// A sound emitter on a scene object. Play() starts the clip from the beginning (again, if it was
// playing); disabling the component or deactivating its object stops it; playOnAwake plays it each
// time it is enabled.
class AudioSource : public Component {
public:
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;

    const AudioClipPtr& Clip() const { return m_clip; }
    // A different clip stops the source.
    void Clip(AudioClipPtr clip);
    float Volume() const;
    void Volume(float v);

    void Play();
    void Stop();
    void Pause();
    void UnPause();
    bool IsPlaying() const { return m_playing && !m_paused; }
    // Playback position in seconds.
    double Time() const { return m_time; }
    void Time(double seconds);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AudioSystem;
    friend void RegisterAudioComponents();
    float EffectiveVolume() const;
    AudioSystem* System() const;

    AudioClipPtr m_clip;
    float m_volume = 1.f;
    double m_time = 0.0;
    bool m_playing = false;
    bool m_paused = false;
    bool m_loopSent = false;  // what the output was last told
    float m_volumeSent = 1.f;
    uint32_t m_voice = 0;
};

void RegisterAudioComponents();

}  // namespace Platform
