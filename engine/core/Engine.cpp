#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Services.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "engine/animation/Animator.h"
#include "engine/animation/Tween.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/internal/ObjectStore.h"
#include "engine/core/internal/SequenceRunner.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/internal/RenderState.h"
#include "engine/scene/Registry.h"
#include "engine/store/Analytics.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EventSystem.h"

namespace Platform {
namespace {
Engine* g_current = nullptr;
}

// ---- handles ---------------------------------------------------------------------------------

GameObject* ResolveObject(Id id) { return g_current ? g_current->Store().ResolveObject(id) : nullptr; }
Component* ResolveComponent(Id id) { return g_current ? g_current->Store().ResolveComponent(id) : nullptr; }
Id IdOf(const GameObject* obj) { return obj ? obj->GetId() : Id{}; }
Id IdOf(const Component* comp) { return comp ? comp->m_id : Id{}; }
Transform* ObjRef::GetTransform() const {
    GameObject* o = Get();
    return o ? &o->transform() : nullptr;
}

// ---- clocks ----------------------------------------------------------------------------------

SystemWallClock::SystemWallClock()
    : m_startNs(std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count()) {}

double SystemWallClock::Now() const {
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return static_cast<double>(ns - m_startNs) * 1e-9;
}

int64_t UtcNowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- construction ------------------------------------------------------------------------------

Engine::Engine()
    : m_sequences(std::make_unique<SequenceRunner>(m_time)),
      m_store(std::make_unique<ObjectStore>(m_time, *m_sequences)),
      m_render(std::make_unique<RenderState>(RenderState::ForNewEngine())),
      m_random(std::make_unique<RandomState>(RandomState::ForNewEngine())) {
    m_previous = g_current;
    g_current = this;
    m_wallClock = std::make_unique<SimulatedWallClock>();
    m_prefs = PrefsStore::InMemory();
    m_analytics = std::make_unique<Analytics>(Analytics::Disabled());
    // Headless defaults: a scripted pointer and silent audio; the window backend replaces them.
    m_events = std::make_unique<EventSystem>();
    InstallInput(std::make_unique<InputSystem>(std::make_unique<ScriptedPointer>()));
    m_audio = std::make_unique<AudioSystem>();
    m_animation = std::make_unique<AnimatorManager>(*this);
    m_tweens = std::make_unique<TweenManager>(*this);
    m_physics = std::make_unique<BulletWorld>();
    RegisterEngineComponents();
}

Engine::~Engine() {
    // Tear down every object with its lifecycle calls, survivors and templates included, while the
    // services live.
    m_store->DestroyAll();
    m_sequences->DestroyAll();
    m_physics.reset();
    g_current = m_previous;
}

void Engine::InstallPhysics(std::unique_ptr<BulletWorld> s) { m_physics = std::move(s); }
void Engine::InstallInput(std::unique_ptr<InputSystem> s) {
    m_input = std::move(s);
    // A press on a control is the UI's: the control that a press there would go to, unless it is
    // a button or toggle that takes no press now (not interactable: on a page that is leaving, say).
    if (m_input)
        m_input->uiTakesPress = [events = m_events.get()](Vec2 p) {
            GameObject* hit = events->Raycast(p);
            GameObject* control = FindHandlerInParents<IPointerDownHandler>(hit);
            if (!control) control = FindHandlerInParents<IPointerClickHandler>(hit);
            if (!control) return false;
            if (const Button* b = control->GetComponent<Button>(); b && !b->interactable) return false;
            if (const Toggle* t = control->GetComponent<Toggle>(); t && !t->interactable) return false;
            return true;
        };
}
void Engine::InstallRenderer(std::unique_ptr<RenderService> s) { m_renderer = std::move(s); }
void Engine::InstallWallClock(std::unique_ptr<WallClock> c) { m_wallClock = std::move(c); }

Engine& Engine::Current() {
    // Checked in every build: a facade called before an engine is made, or after it is gone, would
    // otherwise write through a null pointer.
    if (!g_current) throw std::logic_error("no engine is current (a facade was called outside an engine's life)");
    return *g_current;
}
bool Engine::HasCurrent() { return g_current != nullptr; }

void Engine::SetPrefs(std::unique_ptr<PrefsStore> prefs) { m_prefs = std::move(prefs); }
PrefsStore& Engine::GetPrefs() const { return *m_prefs; }
void Engine::SetAnalytics(std::unique_ptr<Analytics> a) { m_analytics = std::move(a); }
Analytics& Engine::GetAnalytics() const { return *m_analytics; }

// ---- objects ---------------------------------------------------------------------------------

GameObject& Engine::CreateObject(std::string name, GameObject* parent) { return m_store->CreateObject(std::move(name), parent); }

GameObject* Engine::Instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                                Transform* parent) {
    return m_store->Instantiate(original, position, rotation, parent);
}

GameObject* Engine::Find(std::string_view name) const {
    return m_store->FindFirst([&](const GameObject& o) { return o.m_name == name; });
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    return m_store->FindFirst([&](const GameObject& o) { return o.m_tag == tag; });
}

GameObject* Engine::Instantiate(const GameObject& original, Transform* parent) {
    return Instantiate(original, original.m_transform.Position(), original.m_transform.Rotation(), parent);
}

GameObject* Engine::Instantiate(const Template& tmpl, const Vec3& position, const Quat& rotation,
                                Transform* parent) {
    GameObject* proto = tmpl.root.Get();
    if (!proto) {
        Log::Warning("cannot copy an empty template" + (tmpl.path.empty() ? std::string() : " " + tmpl.path));
        return nullptr;
    }
    return Instantiate(*proto, position, rotation, parent);
}

void Engine::Destroy(GameObject* obj, float delay) { m_store->Destroy(obj, delay); }
void Engine::Destroy(Component* comp) { m_store->Destroy(comp); }
void Engine::DestroyImmediate(GameObject* obj) { m_store->DestroyImmediate(obj); }
void Engine::DontDestroyOnLoad(GameObject* obj) { m_store->DontDestroyOnLoad(obj); }
std::vector<GameObject*> Engine::Roots() const { return m_store->Roots(); }

bool Engine::VisitTree(const GameObject& o, bool includeInactive, FunctionRef<bool(Component&)> visit) {
    if (!includeInactive && !o.ActiveInHierarchy()) return true;
    for (auto& c : o.Components())
        if (!c->m_destroyPending && !visit(*c)) return false;
    for (GameObject* child : o.m_children)
        if (!VisitTree(*child, includeInactive, visit)) return false;
    return true;
}
void Engine::VisitComponents(bool includeInactive, FunctionRef<bool(Component&)> visit) const {
    for (GameObject* root : Roots())
        if (!VisitTree(*root, includeInactive, visit)) return;
}
void Engine::RootsInto(std::vector<GameObject*>& out) const { m_store->RootsInto(out); }

// ---- realtime delays ---------------------------------------------------------------------------

void Engine::DelayRealtime(int ms, std::function<void()> fn, Id owner) {
    m_realtimeDelays.push_back({m_wallClock->Now() + ms / 1000.0, owner, !owner.IsNull(), std::move(fn)});
}

void Engine::RunRealtimeDelays() {
    if (m_realtimeDelays.empty()) return;
    const double now = m_wallClock->Now();
    // Take the due ones out first: a continuation may schedule new delays.
    std::vector<RealtimeDelay> due;
    auto split = std::stable_partition(m_realtimeDelays.begin(), m_realtimeDelays.end(),
                                       [&](const RealtimeDelay& d) { return d.due > now + kTimeEpsilon; });
    if (split == m_realtimeDelays.end()) return;
    due.assign(std::make_move_iterator(split), std::make_move_iterator(m_realtimeDelays.end()));
    m_realtimeDelays.erase(split, m_realtimeDelays.end());
    for (auto& d : due) {
        if (d.hasOwner && !m_store->ResolveComponent(d.owner) && !m_store->ResolveObject(d.owner)) continue;
        d.fn();
    }
}

// ---- application events ----------------------------------------------------------------------

void Engine::SetFocus(bool hasFocus) {
    if (hasFocus == m_hasFocus) return;
    m_hasFocus = hasFocus;
    if (m_audio) m_audio->Suspended(!hasFocus);
    if (m_input) m_input->FocusChanged(hasFocus);
    for (Component* c : FindObjectsOfType<Component>()) c->OnApplicationFocus(hasFocus);
}

void Engine::Quit() {
    if (m_quitRequested) return;
    m_quitRequested = true;
    for (Component* c : FindObjectsOfType<Component>()) c->OnApplicationQuit();
}

// ---- the frame -------------------------------------------------------------------------------

void Engine::Frame(double unscaledDelta) {
    TimeState& t = m_time;
    ++t.frameCount;
    t.unscaledDeltaTime = static_cast<float>(unscaledDelta);
    t.unscaledTime += unscaledDelta;
    const double scaled = std::min(unscaledDelta, static_cast<double>(t.maximumDeltaTime)) * t.timeScale;
    t.deltaTime = static_cast<float>(scaled);
    t.time += scaled;
    m_wallClock->Advance(unscaledDelta);

    debugLines.clear();

    // 1. Input: pointer down / held / up for this frame, "Mouse X"; then what the UI receives of it
    //    (pointer events, then the keys' submits and cancels).
    if (m_input) {
        m_input->BeginFrame(unscaledDelta);
        for (const PointerEvent& e : m_input->UiEvents()) m_events->OnPointerEvent(e);
        for (int i = 0; i < m_input->Submits(); ++i) m_events->Submit();
        for (int i = 0; i < m_input->Cancels(); ++i) m_events->Cancel();
    }

    // 2. Physics steps while the accumulated scaled time holds a fixed step: first-frame calls for
    //    components that came live since (no object is simulated before its components have set
    //    it up, however many steps a long frame holds), per-step work, the simulation, its
    //    contact and trigger events, then sequences waiting for the physics step.
    while (t.fixedTime + t.fixedDeltaTime <= t.time + 1e-9) {
        t.fixedTime += t.fixedDeltaTime;
        // Cleared however the step ends: after a hook that throws, DeltaTime() must read the
        // frame's time again, not the fixed step's.
        struct FixedStepFlag {
            bool& flag;
            explicit FixedStepFlag(bool& f) : flag(f) { flag = true; }
            ~FixedStepFlag() { flag = false; }
        } fixedStepFlag(t.inFixedStep);
        m_store->RunPendingStarts();
        m_store->DispatchHook(ListFixedUpdate);
        if (m_physics) {
            m_physics->Step(t.fixedDeltaTime);
            m_physics->DispatchEvents();
        }
        ++t.fixedStepCount;
        m_sequences->Resume(true);
    }

    // 3. First-frame calls for components that have not had theirs, then the per-frame work.
    m_store->RunPendingStarts();
    m_store->DispatchHook(ListUpdate);

    // 4. Sequences waiting for a frame or for seconds; real-time delays that are due.
    m_sequences->Resume(false);
    RunRealtimeDelays();

    // 5. Animation state machines, then tweens.
    if (m_animation) m_animation->Update(t.deltaTime);
    if (m_tweens) m_tweens->Update(t.deltaTime, t.unscaledDeltaTime);

    // 6. Work after all per-frame work (cameras).
    m_store->DispatchHook(ListLateUpdate);

    // 7. Render (and audio, which follows the frame's state); debug shapes first, when on.
    if (m_audio) m_audio->Update(t.unscaledDeltaTime);
    if (drawDebugShapes)
        for (Component* c : FindObjectsOfType<Component>())
            if (c->IsActiveAndEnabled()) c->OnDrawGizmos();
    if (m_renderer) m_renderer->Render();

    // 8. Deferred destroys, then a requested scene load.
    m_store->FlushDestroys();
    if (m_loadRequested) {
        m_loadRequested = false;
        PerformSceneLoad(m_requestedIndex);
    }
}

}  // namespace Platform
