#pragma once
// A run as the engine met it, to play it back exactly: where it started (the build, its scene
// list, the seed, the stored prefs) and, frame by frame, the frame's length and the input the
// engine consumed (the pointer's events and the keys as the input system polled them, the focus
// coming and going, the screen's size, the wall clock behind real-time delays). Same start and
// same frames give the same run: the engine is deterministic.
//
// RunRecorder taps a live engine at its input seam (its pointer source, key source and wall
// clock); RunPlayer feeds a recording back through the same seam. What the game's state looks like
// is not the engine's to know: a pose checksum the app hands in is noted once a second, so that a
// playback can name the first frame where the run went another way.
//
// The file's layout is docs/replay-format.md.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Input.h"

namespace Platform {

class Engine;

// A recording the reader refuses: what is wrong, without the file's name (the caller knows it).
class RunFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One stored prefs entry the run started from.
struct RecordedPref {
    std::string key;
    bool isFloat = false;
    int64_t i = 0;
    float f = 0.f;
};

struct RunHeader {
    std::string build;                // the game's version that made the recording
    std::vector<std::string> scenes;  // the build list's scene names, in index order
    uint64_t seed = 0;
    int64_t utcStart = 0;             // Unix seconds when the run started
    // The wall clock was the true one (a window), sampled once a frame; otherwise it was the
    // frames' own time (headless) and the file holds nothing of it.
    bool realTimeClock = false;
    std::vector<RecordedPref> prefs;  // sorted by key
};

// One frame as the engine consumed it.
struct RecordedFrame {
    double delta = 0.0;         // the frame's unscaled length, seconds
    int64_t wallOffsetUs = 0;   // wall clock minus the frames' time, in microseconds (realTimeClock)
    uint32_t firstEvent = 0;    // this frame's pointer events: RunRecording::events[firstEvent ...]
    uint32_t eventCount = 0;
    uint32_t firstFocus = 0;    // focus changes before this frame: RunRecording::focus[firstFocus ...]
    uint32_t focusCount = 0;
    KeyState keys;
    int screenWidth = 0, screenHeight = 0;
    float pixelsPerPoint = 1.f;
    bool hasChecksum = false;   // the pose after the frame before was noted
    uint32_t checksum = 0;
};

struct RunRecording {
    static constexpr uint16_t kFormatVersion = 1;
    // What the reader takes as sound; past these a file is refused as absurd.
    static constexpr uint64_t kMaxFrames = 4'000'000;       // over 18 hours at 60 frames a second
    static constexpr double kMaxFrameSeconds = 60.0;        // a frame's unscaled length
    static constexpr uint32_t kMaxEventsPerFrame = 4096;
    static constexpr uint32_t kMaxFocusPerFrame = 64;
    static constexpr uint32_t kMaxStringBytes = 4096;
    static constexpr uint32_t kMaxScenes = 4096;
    static constexpr uint32_t kMaxPrefs = 100'000;
    static constexpr int kMaxScreenSide = 16384;
    static constexpr float kMaxPosition = 1e6f;             // pixels from the screen's corner

    RunHeader header;
    std::vector<RecordedFrame> frames;
    std::vector<PointerEvent> events;
    std::vector<uint8_t> focus;     // 1: gained, 0: lost
    bool hasEndChecksum = false;    // the pose after the last frame
    uint32_t endChecksum = 0;

    // The bytes of the file.
    std::string Encode() const;
    // Reads a file's bytes; throws RunFileError saying what is wrong (a file of something else,
    // another format version, cut short, damaged, an absurd value and the frame it is in).
    static RunRecording Decode(std::string_view bytes);
};

// Records `engine`'s run from its next frame on. Made before the first frame: it wraps the
// engine's pointer source, key source and wall clock (with `realTimeClock`, the true clock, sampled
// once a frame and kept to the microsecond; else the frames' own time), and hears of focus changes
// from the input system. The wrappers share the recording with this object, so either may go first.
class RunRecorder {
public:
    RunRecorder(Engine& engine, RunHeader header);
    ~RunRecorder();
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // Noted once a second of unscaled time, and after the last frame (by Finish).
    std::function<uint32_t()> poseChecksum;
    // Ends the last frame (noting the pose after it) and gives the recording so far; recording
    // goes on if the engine runs more frames.
    const RunRecording& Finish();
    std::size_t Frames() const;
    // Records no more than `frames` frames (the first ones: a replay needs the start); at most
    // RunRecording::kMaxFrames.
    void Limit(std::size_t frames);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Plays a recording back into an engine made for it: install before the first frame (the prefs,
// the seed and the scenes are the caller's to set up from the header), then ask Next before every
// frame and run the frame with the length it gives.
class RunPlayer {
public:
    explicit RunPlayer(RunRecording recording);
    ~RunPlayer();

    // The recorded pointer, keys and wall clock in place of the engine's; the recorded UTC start.
    void Install(Engine& engine);
    // Before a frame: false once every recorded frame has run. Otherwise applies what came before
    // the frame (focus changes, the screen's size), checks the pose noted for the state the engine
    // is in now, and gives the frame's length.
    bool Next(Engine& engine, double& delta);
    // After the last frame: checks the pose noted at the end of the recording.
    void CheckEnd();

    std::function<uint32_t()> poseChecksum;
    struct Mismatch {
        uint64_t frame = 0;    // the frame after which the pose differs (1 is the first)
        double seconds = 0.0;  // unscaled time at its end
        uint32_t recorded = 0, replayed = 0;
    };
    // The first frame after which the pose was not the one noted, if any.
    const std::optional<Mismatch>& FirstMismatch() const { return m_mismatch; }
    uint64_t FramesPlayed() const { return m_next; }
    const RunRecording& Recording() const { return *m_recording; }

    struct Feed;

private:
    void Check(uint32_t recorded, uint64_t frame);
    std::shared_ptr<RunRecording> m_recording;
    std::shared_ptr<Feed> m_feed;
    uint64_t m_next = 0;
    double m_time = 0.0;
    std::optional<Mismatch> m_mismatch;
};

}  // namespace Platform
