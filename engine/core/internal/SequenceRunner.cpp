/*
 * Drives coroutines step by step: a co_await stores its kind of wait in the promise, and the
 * runner compares that with the engine's clock to decide when to resume. Start takes over the
 * coroutine handle, puts it in the slot table and runs the first step through ResumeSlot, the same
 * path Resume uses later. A sequence may start or stop others, or itself, from inside its own
 * step, so entries are looked up again after a resume, and a stop during a step sets a mark that
 * ResumeSlot acts on.
 */
#include "engine/core/internal/SequenceRunner.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/internal/ObjectStore.h"

namespace Platform {

// ---- waits -----------------------------------------------------------------------------------

std::suspend_always Sequence::promise_type::await_transform(WaitSeconds w) {
    // Frame and step are stamped as well as the end time, so that even a wait of 0 seconds lasts
    // until a later frame.
    const TimeState& t = Engine::Current().Time();
    wait = WaitKind::Seconds;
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
    seq = {};
}
void Component::StopAllSequences() { Engine::Current().Sequences().StopAll(*this); }
bool Component::IsRunning(SequenceRef seq) const { return Engine::Current().Sequences().IsRunning(seq); }

// ---- the runner ----------------------------------------------------------------------------------

SequenceRunner::~SequenceRunner() { DestroyAll(); }

// Destroyed entries keep their slots with a null handle, which is why the other loops test the
// handle as well as Occupied.
void SequenceRunner::DestroyAll() {
    for (uint32_t i = 0; i < m_sequences.SlotCount(); ++i)
        if (Running& s = m_sequences.At(i); m_sequences.Occupied(i) && s.handle) {
            s.handle.destroy();
            s.handle = {};
        }
}

SequenceRef SequenceRunner::Start(Component& owner, Sequence seq) {
    // From here the coroutine frame is this code's to free: the refusal below destroys it,
    // otherwise the table entry holds it until it ends.
    Sequence::Handle h = seq.Release();
    if (!h) return {};
    if (!owner.m_object->ActiveInHierarchy() || owner.m_destroyPending) {
        // Like the host engines: an inactive object cannot run sequences.
        Log::Warning("sequence not started: object " + owner.m_object->Name() + " is inactive");
        h.destroy();
        return {};
    }
    const Id id = m_sequences.Insert({h, &owner});
    ResumeSlot(id);  // first step runs now
    const SequenceRef ref{id.index, id.generation};
    // The first step may have finished or stopped the sequence; its slot is then already erased
    // and the caller gets a null ref.
    return IsRunning(ref) ? ref : SequenceRef{};
}

bool SequenceRunner::IsRunning(SequenceRef ref) const {
    const Running* s = m_sequences.Find(IdOf(ref));
    return s && s->handle && !s->stopped;
}

void SequenceRunner::Stop(SequenceRef ref) {
    if (!IsRunning(ref)) return;
    Running& s = *m_sequences.Find(IdOf(ref));
    // IsRunning turns false with this mark, so a second Stop during the same step returns early
    // and cannot destroy the frame twice.
    s.stopped = true;
    if (s.running) return;  // destroyed by ResumeSlot once it suspends
    s.handle.destroy();
    m_sequences.Erase(IdOf(ref));
}

void SequenceRunner::StopAll(const Component& owner) {
    for (uint32_t i = 0; i < m_sequences.SlotCount(); ++i) {
        const Running& s = m_sequences.At(i);
        if (m_sequences.Occupied(i) && s.handle && s.owner == &owner && !s.stopped) {
            const Id id = m_sequences.IdAt(i);
            Stop({id.index, id.generation});
        }
    }
}

void SequenceRunner::ResumeSlot(Id id) {
    // The handle is copied out because the body may start sequences and grow the table, leaving a
    // reference into it dangling.
    Sequence::Handle h = m_sequences.Find(id)->handle;
    m_sequences.Find(id)->running = true;
    h.promise().wait = WaitKind::None;
    h.resume();
    Running& s = *m_sequences.Find(id);  // the table may have grown; a stop inside only marks it
    s.running = false;
    // The error lives in the promise, which destroy frees, so it is taken first and rethrown once
    // the slot is tidy.
    std::exception_ptr err = h.promise().error;
    if (h.done() || s.stopped) {
        h.destroy();
        m_sequences.Erase(id);
    }
    if (err) std::rethrow_exception(err);
}

void SequenceRunner::Resume(bool fixedPhase) {
    // The count is fixed up front; a sequence started meanwhile in a reused lower slot is held
    // back by its frame or step stamp.
    const uint32_t n = m_sequences.SlotCount();
    for (uint32_t i = 0; i < n; ++i) {
        const Running& s = m_sequences.At(i);
        if (!m_sequences.Occupied(i) || !s.handle || s.stopped || s.running) continue;
        const auto& p = s.handle.promise();
        bool due = false;
        if (fixedPhase) {
            due = p.wait == WaitKind::Fixed && p.issuedStep < m_time.fixedStepCount;
        } else if (p.issuedFrame < m_time.frameCount) {
            // A 0.4f wait issued at 2.0 ends at about 2.400000006, and a clock at 2.4 meets it
            // thanks to the epsilon.
            due = p.wait == WaitKind::Frame || (p.wait == WaitKind::Seconds && m_time.time + kTimeEpsilon >= p.resumeAt);
        }
        if (due) ResumeSlot(m_sequences.IdAt(i));
    }
}

}  // namespace Platform
