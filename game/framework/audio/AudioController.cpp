#include "game/framework/audio/AudioController.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

using namespace Platform;

namespace KestrelCore::Audio {

namespace {
const std::string kPrefix = "[Audio Controller]: ";
constexpr float kFadeDuration = 1.f;

void RegisterAudioActionNames() {
    Registry::Enum<AudioController::AudioAction>({
        {"START", AudioController::AudioAction::START},
        {"STOP", AudioController::AudioAction::STOP},
        {"RESTART", AudioController::AudioAction::RESTART},
    });
}
}  // namespace

Ref<AudioController> AudioController::instance;

void AudioController::AudioObject::Describe(RecordBuilder<AudioObject>& r) {
    r.Field("type", &AudioObject::type);
    r.Field("clip", &AudioObject::clip);
}

void AudioController::AudioTrack::Describe(RecordBuilder<AudioTrack>& r) {
    r.Field("source", &AudioTrack::source);
    r.Field("audio", &AudioTrack::audio);
}

// ---- lifecycle ----------------------------------------------------------------------------------

void AudioController::Awake() {
    if (instance) return;  // a second controller stays without tables and is never used
    instance = this;
    m_AudioTable.emplace();
    m_JobTable.emplace();
    // Every type may run a job at once: no job start or end reallocates the table.
    m_JobTable->reserve(8);
    GenerateAudioTable();
}

void AudioController::OnDisable() {
    if (!m_JobTable) return;
    // The entries stay: the next job of the same type or source clears them.
    for (JobEntry& entry : *m_JobTable) StopSequence(entry.second);
}

// ---- requests -----------------------------------------------------------------------------------

void AudioController::PlayAudio(AudioType _type, bool _fade, float _delay) {
    AddJob(AudioJob(AudioAction::START, _type, _fade, _delay));
}
void AudioController::StopAudio(AudioType _type, bool _fade, float _delay) {
    AddJob(AudioJob(AudioAction::STOP, _type, _fade, _delay));
}
void AudioController::RestartAudio(AudioType _type, bool _fade, float _delay) {
    AddJob(AudioJob(AudioAction::RESTART, _type, _fade, _delay));
}

void AudioController::PlayAudio(const std::string& _type) { AddJobByName(AudioAction::START, _type); }
void AudioController::StopAudio(const std::string& _type) { AddJobByName(AudioAction::STOP, _type); }
void AudioController::RestartAudio(const std::string& _type) { AddJobByName(AudioAction::RESTART, _type); }

void AudioController::AddJobByName(AudioAction _action, const std::string& _type) {
    if (const auto* names = Registry::EnumNames<AudioType>())
        for (const auto& [name, value] : *names)
            if (name == _type) {
                AddJob(AudioJob(_action, static_cast<AudioType>(value), false, 0.f));
                return;
            }
    if (debug) LogWarning("There is no audio type [" + _type + "].");
}

// ---- jobs ---------------------------------------------------------------------------------------

void AudioController::AddJob(AudioJob _job) {
    // Only the registered controller has tables; a stray second one ignores requests.
    if (!m_JobTable) return;
    RemoveConflictingJobs(_job.type);
    // The first step only starts the delay, so the sequence is always still running here.
    const SequenceRef job = StartSequence(RunAudioJob(_job));
    if (job.IsNull()) return;  // an inactive object runs no sequences (the engine says so)
    m_JobTable->push_back({_job.type, job});
    if (debug) LogInfo("Starting job on [" + EnumName(_job.type) + "] with operation: " + EnumName(_job.action));
}

AudioController::JobEntry* AudioController::FindJob(AudioType _type) {
    for (JobEntry& entry : *m_JobTable)
        if (entry.first == _type) return &entry;
    return nullptr;
}

void AudioController::RemoveJob(AudioType _type) {
    JobEntry* entry = FindJob(_type);
    if (!entry) {
        if (debug) LogInfo("Trying to stop a job [" + EnumName(_type) + "] that is not running.");
        return;
    }
    // Stopped wherever it is: the source keeps the clip, play state and volume it has now.
    StopSequence(entry->second);
    m_JobTable->erase(m_JobTable->begin() + (entry - m_JobTable->data()));
}

void AudioController::RemoveConflictingJobs(AudioType _type) {
    if (FindJob(_type)) RemoveJob(_type);

    std::optional<AudioType> conflict;
    for (const JobEntry& entry : *m_JobTable) {
        const AudioTrack* inUse = GetAudioTrack(entry.first, "Get Audio Track In Use");
        const AudioTrack* needed = GetAudioTrack(_type, "Get Audio Track Needed");
        if (!inUse || !needed) continue;
        // Decided by the source itself: two tracks naming one source conflict.
        const AudioSource* a = inUse->source.Get();
        if (a && a == needed->source.Get()) conflict = entry.first;
    }
    if (conflict) RemoveJob(*conflict);
}

Sequence AudioController::RunAudioJob(AudioJob _job) {
    co_await WaitSeconds{_job.delay};

    const AudioTrack* track = GetAudioTrack(_job.type);
    // A source destroyed since the scene was loaded plays nothing, like a missing track.
    if (track && track->source) {
        const Ref<AudioSource> source = track->source;
        source->Clip(GetAudioClipFromAudioTrack(_job.type, *track));
        switch (_job.action) {
            case AudioAction::START:
                source->Play();
                break;
            case AudioAction::STOP:
                if (!_job.fade) source->Stop();  // a faded stop keeps playing through the fade
                break;
            case AudioAction::RESTART:
                source->Stop();
                source->Play();
                break;
        }

        if (_job.fade) {
            const float initial = _job.action == AudioAction::STOP ? 1.f : 0.f;
            const float target = initial == 0.f ? 1.f : 0.f;
            const float duration = kFadeDuration;
            float timer = 0.f;
            // The first volume is set in the step that starts the sound, so a faded start never
            // sounds at the old volume; the loop ends before reaching the target.
            while (timer < duration) {
                AudioSource* s = source.Get();
                if (!s) break;
                s->Volume(initial + (target - initial) * std::clamp(timer / duration, 0.f, 1.f));
                timer += Time::DeltaTime();
                co_await WaitFrame{};
            }
            if (_job.action == AudioAction::STOP)
                if (AudioSource* s = source.Get()) s->Stop();
        }
    }

    if (JobEntry* entry = FindJob(_job.type)) m_JobTable->erase(m_JobTable->begin() + (entry - m_JobTable->data()));
    if (debug) LogInfo("Job count: " + std::to_string(m_JobTable->size()));
}

// ---- tables -------------------------------------------------------------------------------------

void AudioController::GenerateAudioTable() {
    for (const AudioTrack& track : tracks) {
        for (const AudioObject& obj : track.audio) {
            const bool known = std::any_of(m_AudioTable->begin(), m_AudioTable->end(),
                                           [&](const auto& e) { return e.first == obj.type; });
            if (known) {
                if (debug)
                    LogWarning("You are trying to register audio [" + EnumName(obj.type) +
                               "] that has already been registered.");
                continue;  // the first track listed for a type keeps it
            }
            m_AudioTable->push_back({obj.type, track});
            if (debug) LogInfo("Registering audio [" + EnumName(obj.type) + "]");
        }
    }
}

const AudioController::AudioTrack* AudioController::GetAudioTrack(AudioType _type, std::string_view _job) {
    for (const auto& [type, track] : *m_AudioTable)
        if (type == _type) return &track;
    if (debug)
        LogWarning("You are trying to <color=#fff>" + std::string(_job) + "</color> for [" + EnumName(_type) +
                   "] but no track was found supporting this audio type.");
    return nullptr;
}

AudioClipPtr AudioController::GetAudioClipFromAudioTrack(AudioType _type, const AudioTrack& _track) const {
    for (const AudioObject& obj : _track.audio)
        if (obj.type == _type) return obj.clip;
    return nullptr;
}

void AudioController::LogInfo(const std::string& message) const { Log::Info(kPrefix + message); }
void AudioController::LogWarning(const std::string& message) const { Log::Warning(kPrefix + message); }

SG_REGISTER_COMPONENT_AS(AudioController, "AudioController", [](auto& t) {
    RegisterAudioTypeNames();
    RegisterAudioActionNames();
    t.Field("debug", &AudioController::debug);
    t.Field("tracks", &AudioController::tracks);
    t.Op("PlayAudio", static_cast<void (AudioController::*)(const std::string&)>(&AudioController::PlayAudio));
    t.Op("StopAudio", static_cast<void (AudioController::*)(const std::string&)>(&AudioController::StopAudio));
    t.Op("RestartAudio", static_cast<void (AudioController::*)(const std::string&)>(&AudioController::RestartAudio));
});

}  // namespace KestrelCore::Audio
