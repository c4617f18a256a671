#pragma once
// Engine-internal (never included by game code): the sequence runner. It keeps every running
// sequence in a generational slot table with its owning component and resumes each at its wait's
// phase of the frame (the physics step's, or the frame's for frames and seconds).
#include <cstdint>
#include <vector>

#include "engine/core/Sequence.h"
#include "engine/core/SlotTable.h"

namespace Platform {

class Component;
struct TimeState;

// Waits authored in float seconds (0.4f is 0.400000006) and time summed frame by frame both carry
// rounding; a wait is due when it is within a microsecond, so whole-frame waits end on their frame.
inline constexpr double kTimeEpsilon = 1e-6;

class SequenceRunner {
public:
    explicit SequenceRunner(const TimeState& time) : m_time(time) {}
    ~SequenceRunner();
    SequenceRunner(const SequenceRunner&) = delete;
    SequenceRunner& operator=(const SequenceRunner&) = delete;

    // Runs the first step at once; a null ref when the owner's object is inactive or the sequence
    // ended within that step.
    SequenceRef Start(Component& owner, Sequence seq);
    void Stop(SequenceRef ref);
    void StopAll(const Component& owner);
    bool IsRunning(SequenceRef ref) const;
    // Resumes the sequences that are due: those waiting for the physics step (fixedPhase), or
    // those waiting for a frame or for seconds.
    void Resume(bool fixedPhase);
    // Frees every sequence without resuming it (the engine's teardown).
    void DestroyAll();

private:
    struct Running {
        Sequence::Handle handle;
        Component* owner = nullptr;
        bool running = false;  // inside its resume
        bool stopped = false;  // stopped inside its resume: ended once it suspends
    };

    static Id IdOf(SequenceRef ref) { return {ref.index, ref.generation}; }
    void ResumeSlot(Id id);

    const TimeState& m_time;
    SlotTable<Running> m_sequences;
};

}  // namespace Platform
