#include "engine/input/Input.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace Platform {

// ---- scripted pointer ------------------------------------------------------------------------

void ScriptedPointer::Add(Due due, Action action, double time, uint64_t frame, Vec2 position) {
    m_queue.push_back({due, action, time, frame, position, m_order++});
}

void ScriptedPointer::Press(Vec2 position) { Add(Due::NextFrame, Action::Press, 0.0, 0, position); }
void ScriptedPointer::Move(Vec2 position) { Add(Due::NextFrame, Action::Move, 0.0, 0, position); }
void ScriptedPointer::Release() { Add(Due::NextFrame, Action::Release, 0.0, 0, {}); }
void ScriptedPointer::Click(Vec2 position) {
    Press(position);
    // The release waits for the frame after the press: a frame number is only known when polling,
    // so it is kept as "next frame" of the frame that applies the press (see Poll).
    Add(Due::Frame, Action::Release, 0.0, 0, {});
}

void ScriptedPointer::PressAt(double t, Vec2 position) { Add(Due::Time, Action::Press, t, 0, position); }
void ScriptedPointer::MoveAt(double t, Vec2 position) { Add(Due::Time, Action::Move, t, 0, position); }
void ScriptedPointer::ReleaseAt(double t) { Add(Due::Time, Action::Release, t, 0, {}); }
void ScriptedPointer::PressAtFrame(uint64_t f, Vec2 position) { Add(Due::Frame, Action::Press, 0.0, f, position); }
void ScriptedPointer::MoveAtFrame(uint64_t f, Vec2 position) { Add(Due::Frame, Action::Move, 0.0, f, position); }
void ScriptedPointer::ReleaseAtFrame(uint64_t f) { Add(Due::Frame, Action::Release, 0.0, f, {}); }

void ScriptedPointer::Poll(const PointerClock& clock, std::vector<PointerEvent>& out) {
    // A click's release has frame 0 until its press is applied: it is then due one frame later.
    for (size_t i = 0; i + 1 < m_queue.size(); ++i)
        if (m_queue[i].due == Due::NextFrame && m_queue[i].action == Action::Press &&
            m_queue[i + 1].due == Due::Frame && m_queue[i + 1].frame == 0 && m_queue[i + 1].action == Action::Release)
            m_queue[i + 1].frame = clock.frame + 1;

    auto due = [&](const Step& s) {
        switch (s.due) {
            case Due::NextFrame: return true;
            case Due::Time: return s.time <= clock.unscaledTime + 1e-9;
            case Due::Frame: return s.frame != 0 && s.frame <= clock.frame;
        }
        return false;
    };
    // Due steps in the order given; the rest stay queued, still in order.
    size_t kept = 0;
    for (size_t i = 0; i < m_queue.size(); ++i) {
        const Step s = m_queue[i];
        if (!due(s)) {
            m_queue[kept++] = s;
            continue;
        }
        switch (s.action) {
            case Action::Press:
                if (m_pressed) break;
                m_pressed = true;
                m_position = s.position;
                out.push_back({PointerEvent::Down, m_position});
                break;
            case Action::Move:
                m_position = s.position;
                // A touch pointer that is not down does not exist; only its position is remembered.
                if (m_pressed || m_mode == Mode::Mouse) out.push_back({PointerEvent::Move, m_position});
                break;
            case Action::Release:
                if (!m_pressed) break;
                m_pressed = false;
                out.push_back({PointerEvent::Up, m_position});
                if (m_mode == Mode::Touch) out.push_back({PointerEvent::Leave, m_position});
                break;
        }
    }
    m_queue.resize(kept);
}

ScriptedPointer* ScriptedPointer::Of(Engine& engine) {
    InputSystem* in = InputSystem::Of(engine);
    return in ? dynamic_cast<ScriptedPointer*>(in->Source()) : nullptr;
}

// ---- input system ------------------------------------------------------------------------------

InputSystem::InputSystem(std::unique_ptr<PointerSource> source)
    : m_source(std::move(source)) {
    m_polled.reserve(64);
    m_uiEvents.reserve(64);
}

InputSystem::~InputSystem() = default;

void InputSystem::SetSource(std::unique_ptr<PointerSource> source) { m_source = std::move(source); }

InputSystem* InputSystem::Of(Engine& engine) { return engine.Input(); }

void InputSystem::BeginFrame(double unscaledDelta) {
    PointerState& s = m_state;
    s.held = m_pointerHeld;  // the pointer's own state: the keys are merged in below
    s.down = s.up = false;
    s.delta = Vec2(0.f);
    m_polled.clear();
    m_uiEvents.clear();
    double now = 0.0;
    if (m_source) {
        const TimeState& t = Engine::Current().Time();
        now = t.unscaledTime;
        m_source->Poll({t.frameCount, t.unscaledTime}, m_polled);
    }
    for (size_t i = 0; i < m_polled.size(); ++i) {
        const PointerEvent& e = m_polled[i];
        bool toUi = true;
        switch (e.kind) {
            case PointerEvent::Down:
                s.present = true;
                if (now <= m_focusClickUntil) {
                    m_pressOwner = PressOwner::Nobody;
                    m_focusClickUntil = -1.0;
                    toUi = false;
                    break;
                }
                m_pressOwner = uiTakesPress && uiTakesPress(e.position) ? PressOwner::Ui : PressOwner::Game;
                if (m_pressOwner != PressOwner::Game) break;
                // A press starts the drag afresh: the motion axis counts from where it lands, and
                // neither a touch's jump there nor a hovering mouse's way there this frame is dragged.
                s.delta = Vec2(0.f);
                s.down = true;
                s.held = true;
                break;
            case PointerEvent::Move:
                if (s.present && m_pressOwner == PressOwner::Game) s.delta += e.position - s.position;
                s.present = true;
                break;
            case PointerEvent::Up:
                if (m_pressOwner != PressOwner::Game) {
                    toUi = m_pressOwner == PressOwner::Ui;
                    m_pressOwner = PressOwner::Game;
                    break;
                }
                if (s.present) s.delta += e.position - s.position;
                s.up = true;
                s.held = false;
                break;
            case PointerEvent::Leave:
                s.present = false;
                break;
        }
        s.position = e.position;
        // Several moves in a row reach the UI as one, at the last position.
        const bool coalesced = e.kind == PointerEvent::Move && i + 1 < m_polled.size() &&
                               m_polled[i + 1].kind == PointerEvent::Move;
        if (toUi && !coalesced) m_uiEvents.push_back(e);
    }
    MergeKeys(unscaledDelta);
}

void InputSystem::SetKeySource(std::unique_ptr<KeySource> keys) { m_keys = std::move(keys); }

void InputSystem::FocusRegained() {
    m_focusClickUntil = (Engine::HasCurrent() ? Engine::Current().Time().unscaledTime : 0.0) + kFocusClickSeconds;
}

void InputSystem::FocusChanged(bool hasFocus) {
    if (m_tap) m_tap->FocusChanged(hasFocus);
    if (hasFocus) FocusRegained();
}

void InputSystem::MergeKeys(double unscaledDelta) {
    PointerState& s = m_state;
    m_pointerHeld = s.held;
    const KeyState k = m_keys ? m_keys->Poll() : KeyState{};
    if (m_tap) m_tap->Polled(m_polled, k);
    // One pointer, pressed while the pointer or a run key is: it goes down when the first of them
    // is pressed and up when the last lets go.
    const bool before = m_held;
    const bool pointerDown = s.down;
    s.held = s.held || k.run;
    s.down = !before && (pointerDown || k.runPressed);
    s.up = (before || s.down) && !s.held;
    m_held = s.held;
    // A press starts the motion axis at zero; of a mouse hovering in the frame of a key's press,
    // nothing tells what came after the press, so none of it counts.
    if (s.down && !pointerDown) s.delta = Vec2(0.f);
    s.delta.x += k.steer * keyDragSpeed * static_cast<float>(unscaledDelta);
    m_submits = k.submits;
    m_cancels = k.cancels;
}

float InputSystem::GetAxis(std::string_view name) {
    if (name == "Mouse X") return m_state.delta.x * sensitivity;
    if (name == "Mouse Y") return m_state.delta.y * sensitivity;
    if (m_warnedAxes.find(name) == m_warnedAxes.end()) {
        m_warnedAxes.emplace(name);
        Log::Warning("Input: unknown axis '" + std::string(name) + "' reads 0");
    }
    return 0.f;
}

// ---- facade ---------------------------------------------------------------------------------------

namespace {
const PointerState* CurrentPointer() {
    if (!Engine::HasCurrent()) return nullptr;
    InputSystem* in = InputSystem::Of(Engine::Current());
    return in ? &in->Pointer() : nullptr;
}
}  // namespace

bool Input::GetMouseButtonDown(int button) {
    const PointerState* p = CurrentPointer();
    return button == 0 && p && p->down;
}
bool Input::GetMouseButton(int button) {
    const PointerState* p = CurrentPointer();
    return button == 0 && p && (p->held || p->down);
}
bool Input::GetMouseButtonUp(int button) {
    const PointerState* p = CurrentPointer();
    return button == 0 && p && p->up;
}
Vec2 Input::MousePosition() {
    const PointerState* p = CurrentPointer();
    return p ? p->position : Vec2(0.f);
}
float Input::GetAxis(std::string_view name) {
    if (!Engine::HasCurrent()) return 0.f;
    InputSystem* in = InputSystem::Of(Engine::Current());
    return in ? in->GetAxis(name) : 0.f;
}

}  // namespace Platform
