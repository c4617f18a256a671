/*
 * Runs coroutine sequences for components, one step at a time. Each co_await stores in the promise
 * what is awaited and the frame and fixed step it was issued in; Resume later compares those
 * stamps with the engine's time and wakes the sequences that are due. Sequences live in reusable
 * slots, and a SequenceRef pairs a slot with a generation, so a ref to a finished sequence stops
 * matching. A sequence may start or stop others, or itself, while it runs, which is why slots are
 * looked up again after a resume.
 */
#include "platform/internal/SequenceRunner.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/internal/ObjectStore.h"

namespace Platform {

// ---- waits -----------------------------------------------------------------------------------

std::suspend_always Sequence::promise_type::await_transform(WaitSeconds w) {
    const TimeState& t = Engine::Current().Time();
    wait = WaitKind::Seconds;
    // An absolute deadline: 0.5 seconds awaited at time 2.0 is due at 2.5.
    resumeAt = t.time + static_cast<double>(w.seconds);
    issuedFrame = t.frameCount;
    issuedStep = t.fixedStepCount;
    return {};
}
std::suspend_always Sequence::promise_type::await_transform(WaitFrame) {
    const TimeState& t = Engine::Current().Time();
    wait = WaitKind::Frame;
    issuedFrame = t.frameCount;
    issuedStep = t.fixedStepCount;
    return {};
}
std::suspend_always Sequence::promise_type::await_transform(WaitFixed) {
    const TimeState& t = Engine::Current().Time();
    wait = WaitKind::Fixed;
    issuedFrame = t.frameCount;
    issuedStep = t.fixedStepCount;
    return {};
}

// ---- a component's sequences -------------------------------------------------------------------

SequenceRef Component::StartSequence(Sequence seq) { return Engine::Current().Sequences().Start(*this, std::move(seq)); }
void Component::StopSequence(SequenceRef& seq) {
    Engine::Current().Sequences().Stop(seq);
    // The caller's own ref is emptied too, whether or not the sequence was still running.
    seq = {};
}
void Component::StopAllSequences() { Engine::Current().Sequences().StopAll(*this); }
bool Component::IsRunning(SequenceRef seq) const { return Engine::Current().Sequences().IsRunning(seq); }

// ---- the runner ----------------------------------------------------------------------------------

SequenceRunner::~SequenceRunner() { DestroyAll(); }

void SequenceRunner::DestroyAll() {
    for (auto& s : m_sequences)
        if (s.handle) {
            s.handle.destroy();
            // A cleared handle keeps a second call, such as the destructor's, from destroying the
            // coroutine twice.
            s.handle = {};
        }
}

SequenceRef SequenceRunner::Start(Component& owner, Sequence seq) {
    // From here the frame belongs to this function, so the early return below has to destroy it.
    Sequence::Handle h = seq.Release();
    if (!h) return {};
    if (!owner.m_object->ActiveInHierarchy() || owner.m_destroyPending) {
        // Like the host engines: an inactive object cannot run sequences.
        Log::Warning("sequence not started: object " + owner.m_object->Name() + " is inactive");
        h.destroy();
        return {};
    }
    uint32_t index;
    if (!m_freeSequences.empty()) {
        index = m_freeSequences.back();
        m_freeSequences.pop_back();
    } else {
        m_sequences.push_back({});
        m_sequences.back().generation = NextGeneration();
        index = static_cast<uint32_t>(m_sequences.size() - 1);
    }
    SequenceSlot& s = m_sequences[index];
    s.handle = h;
    s.owner = &owner;
    s.running = false;
    s.stopped = false;
    // Taken before the first step, which may grow the vector or free the slot. The index is stored
    // plus one because 0 means no sequence: slot 0 gives index 1.
    SequenceRef ref{index + 1, s.generation};
    ResumeSlot(index);  // first step runs now
    // A sequence that finished within its first step has already given up its slot, so the caller
    // gets an empty ref.
    return IsRunning(ref) ? ref : SequenceRef{};
}

bool SequenceRunner::IsRunning(SequenceRef ref) const {
    if (ref.index == 0 || ref.index > m_sequences.size()) return false;
    const SequenceSlot& s = m_sequences[ref.index - 1];
    return s.generation == ref.generation && s.handle && !s.stopped;
}

void SequenceRunner::Stop(SequenceRef ref) {
    if (!IsRunning(ref)) return;
    SequenceSlot& s = m_sequences[ref.index - 1];
    // Set before the running check, so IsRunning answers false at once even for a sequence that
    // stops itself; a coroutine may only be destroyed while suspended.
    s.stopped = true;
    if (s.running) return;  // destroyed by ResumeSlot once it suspends
    s.handle.destroy();
    s.handle = {};
    s.owner = nullptr;
    // Outstanding refs go stale before the slot can be reused.
    s.generation = NextGeneration();
    m_freeSequences.push_back(ref.index - 1);
}

void SequenceRunner::StopAll(const Component& owner) {
    for (uint32_t i = 0; i < m_sequences.size(); ++i) {
        SequenceSlot& s = m_sequences[i];
        if (s.handle && s.owner == &owner && !s.stopped) Stop({i + 1, s.generation});
    }
}

void SequenceRunner::ResumeSlot(uint32_t index) {
    Sequence::Handle h = m_sequences[index].handle;
    m_sequences[index].running = true;
    // Clears the wait that was just met; the next co_await writes a new one.
    h.promise().wait = WaitKind::None;
    h.resume();
    SequenceSlot& s = m_sequences[index];  // the vector may have grown
    s.running = false;
    // Copied out before destroy, which frees the promise holding it; rethrown last, once the slot
    // is consistent again.
    std::exception_ptr err = h.promise().error;
    if (h.done() || s.stopped) {
        h.destroy();
        s.handle = {};
        s.owner = nullptr;
        s.generation = NextGeneration();
        m_freeSequences.push_back(index);
    }
    if (err) std::rethrow_exception(err);
}

void SequenceRunner::Resume(bool fixedPhase) {
    // Slots appended during this pass are left for the next one, since their first step has
    // already run in Start.
    const size_t n = m_sequences.size();
    for (uint32_t i = 0; i < n; ++i) {
        SequenceSlot& s = m_sequences[i];
        if (!s.handle || s.stopped || s.running) continue;
        const auto& p = s.handle.promise();
        bool due = false;
        if (fixedPhase) {
            // A wait issued in step 12 is due from step 13 on, never within the step that issued
            // it.
            due = p.wait == WaitKind::Fixed && p.issuedStep < m_time.fixedStepCount;
        } else if (p.issuedFrame < m_time.frameCount) {
            // The frame check above applies to timed waits as well, so a wait of 0 seconds still
            // lasts until the next frame. The epsilon lets a deadline missed only by rounding
            // count as reached.
            due = p.wait == WaitKind::Frame || (p.wait == WaitKind::Seconds && m_time.time + kTimeEpsilon >= p.resumeAt);
        }
        if (due) ResumeSlot(i);
    }
}

}  // namespace Platform
