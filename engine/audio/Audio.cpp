/*
 * Decodes PCM WAV data into 16-bit clips, caches clips by path and keeps the play state of the
 * audio sources. The source is the authority on what plays: its methods change its own state first
 * and then pass the call to the current output, while AudioSystem::Update advances positions, ends
 * or wraps clips and resends a volume or loop setting that differs from what was last sent. Since
 * the state lives outside the output, an output can be replaced at any time and Install restarts
 * what is playing from its stored position. Sources enter the system's list when enabled and leave
 * it when disabled.
 */
#include "engine/audio/Audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Threads.h"
#include "engine/scene/SceneData.h"

namespace Platform {

// ---- WAV files ------------------------------------------------------------------------------------

namespace {
// Assembles little-endian bytes whatever the host's byte order: 44 AC 00 00 (hex) gives 0x44 +
// 0xAC * 256 = 44100. The top byte is widened to unsigned first because shifting it as an int
// could reach the sign bit.
uint32_t ReadU32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t ReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

std::shared_ptr<const AudioClip> AudioClip::ParseWav(std::string_view bytes, const std::string& name) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    // The length test comes first so that the comparisons never read past a short buffer.
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        throw AudioError(name + ": not a RIFF/WAVE file");

    auto clip = std::make_shared<AudioClip>();
    clip->path = name;
    int format = -1;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;
    size_t at = 12;
    // Walks the chunks, each an 8-byte header (id, size) and a body. Unknown chunks are skipped,
    // and fewer than 8 trailing bytes end the walk without an error.
    while (at + 8 <= n) {
        const unsigned char* id = b + at;
        const size_t size = ReadU32(b + at + 4);
        const unsigned char* body = b + at + 8;
        // The loop condition guarantees at + 8 <= n, so the subtraction cannot wrap; comparing
        // this way also avoids adding an untested size to an offset.
        if (size > n - at - 8) throw AudioError(name + ": chunk '" + std::string(reinterpret_cast<const char*>(id), 4) +
                                                "' runs past the end of the file");
        if (std::memcmp(id, "fmt ", 4) == 0) {
            // The fields read below reach up to body + 15, hence the minimum of 16; the sub-format
            // needs 26.
            if (size < 16) throw AudioError(name + ": format chunk too short");
            format = ReadU16(body);
            clip->channels = ReadU16(body + 2);
            clip->frequency = static_cast<int>(ReadU32(body + 4));
            clip->bitsPerSample = ReadU16(body + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its sub-format.
            if (format == 0xFFFE && size >= 26) format = ReadU16(body + 24);
        } else if (std::memcmp(id, "data", 4) == 0) {
            // Only remembered here and decoded after the walk, so the format chunk may come before
            // or after the data.
            data = body;
            dataSize = size;
        }
        // Chunks are padded to an even length and the pad byte is not counted in the size: a
        // 5-byte body advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    if (format < 0) throw AudioError(name + ": no format chunk");
    if (format != 1) throw AudioError(name + ": not PCM (format " + std::to_string(format) + ")");
    if (clip->bitsPerSample != 8 && clip->bitsPerSample != 16)
        throw AudioError(name + ": " + std::to_string(clip->bitsPerSample) + "-bit samples (8 or 16 supported)");
    // A rate above the int range turns negative in the cast above and is refused here too.
    // Together with the bit depth check this keeps the frame size below from being zero.
    if (clip->channels <= 0 || clip->frequency <= 0) throw AudioError(name + ": no channels or no sample rate");
    if (!data) throw AudioError(name + ": no data chunk");

    const size_t bytesPerSample = clip->bitsPerSample / 8;
    const size_t frame = bytesPerSample * clip->channels;
    // Rounds down to whole frames: 10 bytes of 16-bit stereo (4 bytes a frame) give 2 frames, so 4
    // samples, and the last 2 bytes are dropped.
    const size_t count = (dataSize / frame) * clip->channels;
    clip->samples.resize(count);
    // 8-bit samples are unsigned around 128, so they are centred and scaled to 16 bits: 0 becomes
    // -32768, 128 becomes 0 and 255 becomes 32512. 16-bit samples are reinterpreted as signed.
    for (size_t i = 0; i < count; ++i)
        clip->samples[i] = bytesPerSample == 1 ? static_cast<int16_t>((int(data[i]) - 128) << 8)
                                               : static_cast<int16_t>(ReadU16(data + 2 * i));
    return clip;
}

std::shared_ptr<const AudioClip> AudioClip::Parse(std::string_view bytes, const std::string& name) {
    return bytes.starts_with("OggS") ? ParseOggVorbis(bytes, name) : ParseWav(bytes, name);
}

namespace {
// Reads and parses a clip without caching it. Failures of the library's read are rethrown as
// AudioError, so callers have one type to catch.
AudioClipPtr ReadClipFile(const std::string& path) {
    if (!Engine::HasCurrent() || !Engine::Current().Library())
        throw AudioError(path + ": no assets folder to load sounds from");
    SceneLibrary& lib = *Engine::Current().Library();
    // Used in error messages only; lookups go by the asset path.
    const std::string shown = lib.AssetsDir().empty() ? path : (lib.AssetsDir() / path).string();
    if (!lib.Exists(path)) throw AudioError(shown + ": no such sound file");
    std::string bytes;
    try {
        bytes = lib.ReadText(path);
    } catch (const SceneError& e) {
        throw AudioError(e.what());
    }
    auto clip = AudioClip::Parse(bytes, shown);
    // ParseWav stored the name used for messages as the path. It is replaced by the asset path
    // here, before the clip is handed to anyone else.
    std::const_pointer_cast<AudioClip>(clip)->path = path;
    return clip;
}
}  // namespace

// With an audio system the clip comes from its cache, so fields naming the same path share one
// clip; without one the file is read anew each time. An AudioError becomes a FieldError for the
// reader of the field.
void FieldTraits<AudioClipPtr>::Read(AudioClipPtr& v, const FieldValue& j, const ReadContext&) {
    std::string path;
    if (!FieldRead::AssetPath(path, j, "a sound file path text or null")) {
        v = nullptr;
        return;
    }
    try {
        AudioSystem* sys = Engine::HasCurrent() ? AudioSystem::Of(Engine::Current()) : nullptr;
        v = sys ? sys->LoadClip(path) : ReadClipFile(path);
    } catch (const AudioError& e) {
        throw FieldError(e.what());
    }
}

// ---- the service -------------------------------------------------------------------------------------

AudioSystem::AudioSystem(std::unique_ptr<AudioOutput> output) {
    m_sources.reserve(32);
    SetOutput(std::move(output));
}

// The opening task writes to m_openReason and uses the output held by m_opening, so it must finish
// before these members are destroyed.
AudioSystem::~AudioSystem() { AbandonOpening(); }

AudioSystem* AudioSystem::Of(Engine& engine) { return engine.Audio(); }

void AudioSystem::SetOutput(std::unique_ptr<AudioOutput> output) {
    AbandonOpening();
    // The old output lets go of the device before the new one opens it.
    m_output = std::make_unique<NullAudioOutput>();
    std::string reason;
    // A null output counts as not opened; Install then falls back to the null output without a
    // warning.
    const bool opened = output && output->Open(reason);
    Install(std::move(output), opened, reason);
}

void AudioSystem::OpenOutputInBackground(std::unique_ptr<AudioOutput> output) {
    AbandonOpening();
    m_output = std::make_unique<NullAudioOutput>();
    if (!output) return;
    // The task below keeps raw pointers to this output and to m_openReason, so neither may be
    // touched until m_opened has its result.
    m_opening = std::move(output);
    m_openReason.clear();
    // Where the build has no threads (a web page without them) the device opens when the frame
    // first asks for it, instead of on a thread that would never run.
    m_opened = StartAside([out = m_opening.get(), reason = &m_openReason] { return out->Open(*reason); });
}

// Blocks until Open has returned, since the task cannot be cancelled; only then may the output be
// destroyed. Clearing the future makes OpeningOutput report false.
void AudioSystem::AbandonOpening() {
    if (!m_opened.valid()) return;
    m_opened.wait();
    m_opened = {};
    m_opening.reset();
}

void AudioSystem::WaitForOutput() {
    if (!m_opened.valid()) return;
    // Taking the result also invalidates the future, so the switch happens once per opening.
    const bool opened = m_opened.get();
    Install(std::move(m_opening), opened, m_openReason);
}

void AudioSystem::Install(std::unique_ptr<AudioOutput> output, bool opened, const std::string& reason) {
    if (!opened) {
        if (output) Log::Warning("Audio: no output device (" + reason + "), running silent");
        output = std::make_unique<NullAudioOutput>();
    }
    m_output = std::move(output);
    // A new output knows nothing of an earlier suspension, so it is told before any voice starts
    // on it.
    if (m_suspended) m_output->Suspend(true);
    // Whatever plays goes on in the new output from where it is.
    for (AudioSource* s : m_sources)
        if (s->m_playing && s->m_clip) {
            // Records what this output is told, so that the next Update does not send the same
            // settings again. Play starts a voice unpaused, which is why a paused source needs the
            // extra Pause afterwards.
            s->m_loopSent = s->loop;
            s->m_volumeSent = s->EffectiveVolume();
            m_output->Play(s->m_voice, *s->m_clip, s->m_time, s->m_volumeSent, s->loop);
            if (s->m_paused) m_output->Pause(s->m_voice, true);
        }
}

// A failed load throws before anything is stored, so a later call tries the file again. The cache
// shares ownership and keeps clips loaded even when no source uses them.
AudioClipPtr AudioSystem::LoadClip(const std::string& path) {
    if (auto it = m_clips.find(path); it != m_clips.end()) return it->second;
    AudioClipPtr clip = ReadClipFile(path);
    m_clips.emplace(path, clip);
    return clip;
}

void AudioSystem::Add(AudioSource* s) {
    // Voice 0 means none assigned yet. A source keeps its number when it is disabled and enabled
    // again.
    if (s->m_voice == 0) s->m_voice = m_nextVoice++;
    m_sources.push_back(s);
}

void AudioSystem::Remove(AudioSource* s) { std::erase(m_sources, s); }

void AudioSystem::Update(float unscaledDt) {
    // The zero timeout only polls, so a device still opening does not hold up the frame.
    if (m_opened.valid() && m_opened.wait_for(std::chrono::seconds(0)) == std::future_status::ready) WaitForOutput();
    // A source that ends here stays in the list: it leaves it only when disabled.
    for (AudioSource* s : m_sources) {
        if (s->m_playing) {
            const float volume = s->EffectiveVolume();
            // Catches changes that send nothing themselves, such as the mute flag of a source or
            // of the whole system.
            if (volume != s->m_volumeSent) {
                s->m_volumeSent = volume;
                m_output->SetVolume(s->m_voice, volume);
            }
            if (s->loop != s->m_loopSent && s->m_clip) {
                // A sound under way cannot change its looping: it starts again from where it is.
                s->m_loopSent = s->loop;
                m_output->Play(s->m_voice, *s->m_clip, s->m_time, volume, s->loop);
                if (s->m_paused) m_output->Pause(s->m_voice, true);
            }
        }
        // Volume and loop changes above still reach the output while a source is paused or
        // suspended; only its position holds.
        if (!s->m_playing || s->m_paused || m_suspended) continue;
        s->m_time += unscaledDt;
        const double length = s->m_clip ? s->m_clip->Length() : 0.0;
        if (s->m_time < length) continue;
        // The remainder keeps the overshoot, also across several passes: at 5.0 s in a 2 s clip
        // the position becomes 1.0. A clip of length zero would give no valid remainder, so it
        // ends even when looping.
        if (s->loop && length > 0.0) {
            s->m_time = std::fmod(s->m_time, length);
        } else {
            s->m_playing = false;
            s->m_time = 0.0;
            m_output->Stop(s->m_voice);
        }
    }
}

void AudioSystem::Suspended(bool suspended) {
    if (suspended == m_suspended) return;
    m_suspended = suspended;
    m_output->Suspend(suspended);
}

// ---- audio source --------------------------------------------------------------------------------------

AudioSystem* AudioSource::System() const {
    return Engine::HasCurrent() ? AudioSystem::Of(Engine::Current()) : nullptr;
}

// Clamped on reading as well, because the registered field is bound to the member and does not go
// through the clamping setter.
float AudioSource::Volume() const { return std::clamp(m_volume, 0.f, 1.f); }

void AudioSource::Volume(float v) {
    m_volume = std::clamp(v, 0.f, 1.f);
    // A source that is not playing only stores the value; Play sends it later.
    if (m_playing)
        if (AudioSystem* sys = System()) {
            m_volumeSent = EffectiveVolume();
            sys->Output().SetVolume(m_voice, m_volumeSent);
        }
}

void AudioSource::Clip(AudioClipPtr clip) {
    if (clip == m_clip) return;
    // Stops while the old clip is still set, which also rewinds. Assigning the clip already held
    // returns above and leaves playback undisturbed.
    Stop();
    m_clip = std::move(clip);
}

// Restarts from zero even when already playing or paused. Without an audio system the state is
// still set, but no Update advances it.
void AudioSource::Play() {
    if (!IsActiveAndEnabled()) {
        Log::Warning("AudioSource on '" + gameObject().Name() + "': cannot play while disabled");
        return;
    }
    if (!m_clip) return;
    m_playing = true;
    m_paused = false;
    m_time = 0.0;
    m_volumeSent = EffectiveVolume();
    m_loopSent = loop;
    if (AudioSystem* sys = System()) sys->Output().Play(m_voice, *m_clip, 0.0, m_volumeSent, loop);
}

void AudioSource::Stop() {
    if (!m_playing) return;
    m_playing = false;
    m_paused = false;
    m_time = 0.0;
    if (AudioSystem* sys = System()) sys->Output().Stop(m_voice);
}

void AudioSource::Pause() {
    if (!m_playing || m_paused) return;
    m_paused = true;
    if (AudioSystem* sys = System()) sys->Output().Pause(m_voice, true);
}

void AudioSource::UnPause() {
    if (!m_playing || !m_paused) return;
    m_paused = false;
    if (AudioSystem* sys = System()) sys->Output().Pause(m_voice, false);
}

void AudioSource::Time(double seconds) {
    const double length = m_clip ? m_clip->Length() : 0.0;
    // Without a clip the position becomes 0. Seeking to 9 s in a 4 s clip gives 4 s, and the next
    // Update that advances it ends the clip, or wraps it when looping.
    m_time = std::clamp(seconds, 0.0, length);
    if (m_playing && m_clip)
        if (AudioSystem* sys = System()) {
            m_loopSent = loop;
            // An output has no seek call, so the voice is started again at the new position and
            // paused again if need be.
            sys->Output().Play(m_voice, *m_clip, m_time, EffectiveVolume(), loop);
            if (m_paused) sys->Output().Pause(m_voice, true);
        }
}

void AudioSource::OnEnable() {
    // Must come before Play, because Add assigns the voice number that Play sends to the output.
    if (AudioSystem* sys = System()) sys->Add(this);
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    Stop();
    // The system's list holds plain pointers, so the source has to leave it here for Update to
    // stop visiting it.
    if (AudioSystem* sys = System()) sys->Remove(this);
}

void RegisterAudioComponents() {
    SG_REGISTER_COMPONENT(AudioSource, [](auto& t) {
        t.Field("clip", &AudioSource::m_clip);
        t.Field("volume", &AudioSource::m_volume);
        t.Field("loop", &AudioSource::loop);
        t.Field("playOnAwake", &AudioSource::playOnAwake);
        t.Field("mute", &AudioSource::mute);
        t.Op("Play", &AudioSource::Play);
        t.Op("Stop", &AudioSource::Stop);
        t.Op("Pause", &AudioSource::Pause);
        t.Op("UnPause", &AudioSource::UnPause);
    });
}

// Muting yields 0 without changing the stored volume, so unmuting brings the old level back.
float AudioSource::EffectiveVolume() const {
    const AudioSystem* sys = System();
    return mute || (sys && sys->Muted()) ? 0.f : Volume();
}

bool AudioListener::Mute() {
    AudioSystem* sys = Engine::HasCurrent() ? AudioSystem::Of(Engine::Current()) : nullptr;
    return sys && sys->Muted();
}

void AudioListener::Mute(bool muted) {
    // Only sets the flag; the sources' next Update sees their effective volume change and tells
    // the output. Without a current engine or audio system the call does nothing.
    if (AudioSystem* sys = Engine::HasCurrent() ? AudioSystem::Of(Engine::Current()) : nullptr) sys->Muted(muted);
}

}  // namespace Platform
