#pragma once
// The primary pointer (mouse button 0, or the first finger on a touch screen) as the game reads it:
// went down this frame, held, went up this frame, its screen position, and the "Mouse X" axis.
// Screen positions are in pixels with the origin at the bottom left and y up, like the UI canvas.
//
// The state is sampled once per frame, in the frame's input phase, from a pointer source: the
// window backend's mouse and touch events, or a ScriptedPointer for tests and bots. The UI event
// dispatch (clicks, pointer exits) runs off the same events right after sampling.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace Platform {

class Engine;

// One change of the pointer, as a source reports it. `Leave` means the pointer is gone (a finger
// lifted off a touch screen, or a mouse that left the window): elements it was over get their exit.
struct PointerEvent {
    enum Kind : uint8_t { Down, Move, Up, Leave } kind = Move;
    Vec2 position{0.f};
};

// What the input phase knows of the frame it samples for.
struct PointerClock {
    uint64_t frame = 0;         // the frame being sampled (1 for the first frame)
    double unscaledTime = 0.0;  // unscaled seconds since start, this frame included
};

// Where pointer events come from. The window backend implements one from its event queue.
class PointerSource {
public:
    virtual ~PointerSource() = default;
    // Appends, oldest first, the pointer events that happened since the last call.
    virtual void Poll(const PointerClock& clock, std::vector<PointerEvent>& out) = 0;
};

// A pointer driven by a script, for tests and bots. Immediate calls take effect at the next
// frame's input phase; scheduled ones at the first frame whose unscaled time (or frame number)
// reaches theirs. Events due in the same frame apply in the order they were given.
class ScriptedPointer : public PointerSource {
public:
    // Touch: the pointer exists only while pressed (a release is followed by a leave).
    // Mouse: it stays where it was released and keeps hovering.
    enum class Mode { Touch, Mouse };
    explicit ScriptedPointer(Mode mode = Mode::Touch) : m_mode(mode) {}

    void Press(Vec2 position);
    void Move(Vec2 position);
    void Release();
    // Press at `position` in the next frame and release in the frame after.
    void Click(Vec2 position);

    void PressAt(double unscaledTime, Vec2 position);
    void MoveAt(double unscaledTime, Vec2 position);
    void ReleaseAt(double unscaledTime);
    void PressAtFrame(uint64_t frame, Vec2 position);
    void MoveAtFrame(uint64_t frame, Vec2 position);
    void ReleaseAtFrame(uint64_t frame);

    // Whether anything is still waiting to happen.
    bool Pending() const { return !m_queue.empty(); }
    Mode GetMode() const { return m_mode; }

    void Poll(const PointerClock& clock, std::vector<PointerEvent>& out) override;

    // The engine's scripted pointer, or null when its input comes from elsewhere.
    static ScriptedPointer* Of(Engine& engine);

private:
    enum class Due : uint8_t { NextFrame, Time, Frame };
    enum class Action : uint8_t { Press, Move, Release };
    struct Step {
        Due due;
        Action action;
        double time;
        uint64_t frame;
        Vec2 position;
        uint64_t order;
    };
    void Add(Due due, Action action, double time, uint64_t frame, Vec2 position);

    Mode m_mode;
    std::vector<Step> m_queue;
    uint64_t m_order = 0;
    bool m_pressed = false;
    Vec2 m_position{0.f};
};

// The keys that stand in for the pointer and the UI's buttons, as a key source reports them since
// its last poll. A run key held is the pointer held; a steering key held is a steady sideways drag;
// submit and cancel press the page's main or closing button (EventSystem::Submit and Cancel).
struct KeyState {
    bool run = false;         // a run key is held now
    bool runPressed = false;  // a run key went down since the last poll (a tap between frames counts)
    float steer = 0.f;        // -1 left .. 1 right, from the steering keys held now
    int submits = 0;          // presses since the last poll
    int cancels = 0;
};

// Where key states come from. The window backend implements one from its event queue.
class KeySource {
public:
    virtual ~KeySource() = default;
    // The keys now, and what they did since the last call.
    virtual KeyState Poll() = 0;
};

// What sees the input the engine consumed, frame by frame (a run being recorded): the pointer's
// events and the keys as they were polled, and the focus as it came and went.
class InputTap {
public:
    virtual ~InputTap() = default;
    // In the input phase, right after the keys were polled: this frame's events, oldest first.
    virtual void Polled(const std::vector<PointerEvent>& events, const KeyState& keys) = 0;
    virtual void FocusChanged(bool hasFocus) = 0;
};

// The pointer's state for the current frame.
struct PointerState {
    bool down = false;     // went down this frame
    bool held = false;     // pressed at the end of this frame's input phase
    bool up = false;       // went up this frame
    bool present = false;  // over the screen (touch: while touching)
    Vec2 position{0.f};    // last known position
    Vec2 delta{0.f};       // movement over the frame while present; a press starts it at zero
};

// The input system: samples the pointer source and the keys once per frame. What the UI is to
// receive of them (the pointer's events, submits and cancels) it only gathers: the engine hands them
// to the UI's event system, which input knows nothing of.
class InputSystem {
public:
    explicit InputSystem(std::unique_ptr<PointerSource> source);
    ~InputSystem();

    void BeginFrame(double unscaledDelta);

    void SetSource(std::unique_ptr<PointerSource> source);
    PointerSource* Source() const { return m_source.get(); }
    // The keys, sampled in the same phase right after the pointer: the pointer reads as held while
    // either is, and the steering keys move "Mouse X" like a drag (see keyDragSpeed).
    void SetKeySource(std::unique_ptr<KeySource> keys);
    const PointerState& Pointer() const { return m_state; }
    // This frame's pointer events as the UI receives them (several moves in a row as one, at the
    // last position), then the submits and cancels of the keys.
    const std::vector<PointerEvent>& UiEvents() const { return m_uiEvents; }
    int Submits() const { return m_submits; }
    int Cancels() const { return m_cancels; }

    // Axis value: "Mouse X" and "Mouse Y" are the pointer's movement over the frame, in pixels,
    // times the sensitivity (right and up positive). Any other name reads 0, warned about once.
    float GetAxis(std::string_view name);
    float sensitivity = 0.1f;
    // The drag a steering key held stands for, in screen pixels per second of unscaled time: the
    // axis reads what a pointer dragged at that speed would give, at any frame rate.
    float keyDragSpeed = 900.f;

    // The engine's input system.
    static InputSystem* Of(Engine& engine);

    // Whether a press at a screen point lands on a control of the UI (a button): such a press, to
    // its release, is the UI's alone and never reaches the game as the pointer (a tap on a button
    // is not a run). Installed by the engine; unset, every press is the game's too.
    std::function<bool(Vec2)> uiTakesPress;
    // The focus came back: a press within kFocusClickSeconds of unscaled time from now is the click
    // that brought the window back, and is nobody's, neither the game's nor the UI's, to its release.
    void FocusRegained();
    static constexpr double kFocusClickSeconds = 0.25;
    // The engine's focus changed: the tap hears of it, and a regain is FocusRegained.
    void FocusChanged(bool hasFocus);
    // Who sees what every frame's input phase consumed (none: nobody). Kept while the tap lives.
    void SetTap(std::shared_ptr<InputTap> tap) { m_tap = std::move(tap); }

private:
    void MergeKeys(double unscaledDelta);
    // Who the press under way belongs to.
    enum class PressOwner : uint8_t { Game, Ui, Nobody };

    std::unique_ptr<PointerSource> m_source;
    std::unique_ptr<KeySource> m_keys;
    std::shared_ptr<InputTap> m_tap;
    bool m_pointerHeld = false;  // the pointer alone, whatever the keys do
    bool m_held = false;         // pointer or keys, as of the last frame
    std::vector<PointerEvent> m_polled;  // reused every frame
    std::vector<PointerEvent> m_uiEvents;
    int m_submits = 0;
    int m_cancels = 0;
    PointerState m_state;
    PressOwner m_pressOwner = PressOwner::Game;
    double m_focusClickUntil = -1.0;  // unscaled time up to which a press is the focus click
    std::set<std::string, std::less<>> m_warnedAxes;
};

// The static facade the game reads (button 0 is the primary pointer; other buttons read false).
struct Input {
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    static Vec2 MousePosition();
    static float GetAxis(std::string_view name);
};

}  // namespace Platform
