#pragma once
// Plays the game's sounds as jobs. A caller names a sound by its type and asks to start, stop or
// restart it, optionally after a delay and optionally with a one-second fade. Scene data says which
// audio source plays which sound types; each request runs as a sequence of its own, and a new
// request for a type, or for another type on the same source, cuts short the job running there, so
// one source never has two jobs fighting over it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/framework/audio/AudioType.h"
#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/scene/Registry.h"
#include "engine/core/Sequence.h"

namespace KestrelCore::Audio {

class AudioController : public Platform::Component {
public:
    enum class AudioAction : int32_t { START = 0, STOP = 1, RESTART = 2 };

    // One sound type a source plays, with its clip (authored).
    struct AudioObject {
        AudioType type = AudioType::None;
        Platform::AudioClipPtr clip;
        static void Describe(Platform::RecordBuilder<AudioObject>& r);
    };

    // An audio source and the sound types it plays (authored).
    struct AudioTrack {
        Platform::Ref<Platform::AudioSource> source;
        std::vector<AudioObject> audio;
        static void Describe(Platform::RecordBuilder<AudioTrack>& r);
    };

    // One request, as it was made.
    struct AudioJob {
        AudioAction action;
        AudioType type;
        bool fade;
        float delay;
        AudioJob(AudioAction _action, AudioType _type, bool _fade, float _delay)
            : action(_action), type(_type), fade(_fade), delay(_delay) {}
    };

    static Platform::Ref<AudioController> instance;

    // Authored.
    bool debug = false;
    std::vector<AudioTrack> tracks;

    void PlayAudio(AudioType _type, bool _fade = false, float _delay = 0);
    void StopAudio(AudioType _type, bool _fade = false, float _delay = 0);
    void RestartAudio(AudioType _type, bool _fade = false, float _delay = 0);

    // The same, for controls bound in scene data: the sound named by its type's enumerator name,
    // at once and without fade.
    void PlayAudio(const std::string& _type);
    void StopAudio(const std::string& _type);
    void RestartAudio(const std::string& _type);

    void Awake() override;
    void OnDisable() override;

private:
    using JobEntry = std::pair<AudioType, Platform::SequenceRef>;

    void AddJob(AudioJob _job);
    void RemoveJob(AudioType _type);
    void RemoveConflictingJobs(AudioType _type);
    Platform::Sequence RunAudioJob(AudioJob _job);
    void GenerateAudioTable();
    const AudioTrack* GetAudioTrack(AudioType _type, std::string_view _job = {});
    Platform::AudioClipPtr GetAudioClipFromAudioTrack(AudioType _type, const AudioTrack& _track) const;

    JobEntry* FindJob(AudioType _type);
    void AddJobByName(AudioAction _action, const std::string& _type);
    // Lines of the log, written by the callers only while `debug` is on.
    void LogInfo(const std::string& message) const;
    void LogWarning(const std::string& message) const;

    // Both tables exist only on the controller that became the instance; the others stay unused.
    // Which track plays each type; built once at creation.
    std::optional<std::vector<std::pair<AudioType, AudioTrack>>> m_AudioTable;
    // The jobs under way, at most one per type, in the order they were started.
    std::optional<std::vector<JobEntry>> m_JobTable;
};

using AudioAction = AudioController::AudioAction;
using AudioObject = AudioController::AudioObject;
using AudioTrack = AudioController::AudioTrack;
using AudioJob = AudioController::AudioJob;

}  // namespace KestrelCore::Audio
