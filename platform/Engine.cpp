/*
 * Runs the game world: it stores objects, components, scenes and sequences in tables of numbered
 * slots and drives them one Frame at a time. Handles hold a slot number and a generation, so they
 * read as null once the thing they name is freed. Activation flows through SetHierarchyActive,
 * which wakes components and hands them to GoLive; that queues Start and enters them in the hook
 * lists that DispatchHook walks. Destroy and LoadScene merely record a request, which Frame
 * carries out at its end. The static facades forward to the engine made current by its
 * constructor.
 */
#include "platform/Engine.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <stdexcept>

#include "platform/Analytics.h"
#include "platform/Audio.h"
#include "platform/Input.h"
#include "platform/Animator.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "platform/SceneData.h"
#include "platform/Tween.h"

namespace Platform {
namespace {
// Engines nest: each constructor saves the engine it displaces and its destructor puts that one
// back, so nested engines must be destroyed in the reverse order of their creation.
Engine* g_current = nullptr;
// Waits authored in float seconds (0.4f is 0.400000006) and time summed frame by frame both carry
// rounding; a wait is due when it is within a microsecond, so whole-frame waits end on their frame.
constexpr double kTimeEpsilon = 1e-6;

// Generations come from one process-wide counter, so a handle kept from an earlier engine (a
// class-level `instance` slot surviving a test, say) never matches a slot of a later one.
uint32_t g_generation = 0;
// Zero is skipped when the counter wraps: after 4294967295 the increment gives 0 and a second one
// gives 1, so no slot is handed generation 0.
uint32_t NextGeneration() { return ++g_generation == 0 ? ++g_generation : g_generation; }
}

// ---- handles ---------------------------------------------------------------------------------

GameObject* ResolveObject(Id id) { return g_current ? g_current->ResolveObject(id) : nullptr; }
Component* ResolveComponent(Id id) { return g_current ? g_current->ResolveComponent(id) : nullptr; }
Id IdOf(const GameObject* obj) { return obj ? obj->GetId() : Id{}; }
Id IdOf(const Component* comp) { return comp ? comp->m_id : Id{}; }
Transform* ObjRef::GetTransform() const {
    GameObject* o = Get();
    return o ? &o->transform() : nullptr;
}

GameObject* Engine::ResolveObject(Id id) const {
    // Ids count from 1 so that index 0 can mean null: id 1 is slot 0, and with 5 slots the highest
    // valid index is 5. A generation that differs means the slot was freed since the handle was
    // taken, perhaps for another object, and the handle reads as null.
    if (id.index == 0 || id.index > m_objects.size()) return nullptr;
    const ObjectSlot& s = m_objects[id.index - 1];
    return s.generation == id.generation ? s.object.get() : nullptr;
}

Component* Engine::ResolveComponent(Id id) const {
    if (id.index == 0 || id.index > m_components.size()) return nullptr;
    const ComponentSlot& s = m_components[id.index - 1];
    return s.generation == id.generation ? s.component : nullptr;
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

Engine::Engine() {
    m_previous = g_current;
    g_current = this;
    // Two slots are set aside for good: one for objects that outlive scene loads, one for
    // templates. Loops over loaded scenes start at 2 for this reason. The template slot is not
    // live, so objects rooted in it are not woken.
    m_scenes.resize(2);
    m_scenes[kSurvivorScene].used = true;
    m_scenes[kSurvivorScene].live = true;
    m_scenes[kTemplateScene].used = true;
    m_scenes[kTemplateScene].live = false;
    m_wallClock = std::make_unique<SimulatedWallClock>();
    m_prefs = PrefsStore::InMemory();
    m_analytics = std::make_unique<Analytics>(Analytics::Disabled());
    // Headless defaults: a scripted pointer and silent audio; the window backend replaces them.
    m_input = std::make_unique<InputSystem>(std::make_unique<ScriptedPointer>());
    m_audio = std::make_unique<AudioSystem>();
    m_animation = std::make_unique<AnimatorManager>(*this);
    m_tweens = std::make_unique<TweenManager>(*this);
    m_physics = CreateBulletPhysics();
    for (auto& l : m_hookLists) l.reserve(256);
    RegisterEngineComponents();
}

Engine::~Engine() {
    // Tear down every object with its lifecycle calls, survivors and templates included.
    // Until nothing is left: a teardown may make objects (or move them to the survivors) in a scene
    // already emptied; those are born inactive and freed on the next pass, while the services live.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < m_scenes.size(); ++i)
            if (m_scenes[i].used && !m_scenes[i].roots.empty()) {
                DestroyScene(static_cast<int>(i));
                again = true;
            }
    }
    for (auto& s : m_sequences)
        if (s.handle) s.handle.destroy();
    m_physics.reset();
    g_current = m_previous;
}

Engine& Engine::Current() {
    assert(g_current && "no engine is current");
    return *g_current;
}
bool Engine::HasCurrent() { return g_current != nullptr; }

void Engine::SetPrefs(std::unique_ptr<PrefsStore> prefs) { m_prefs = std::move(prefs); }
PrefsStore& Engine::GetPrefs() const { return *m_prefs; }
void Engine::SetAnalytics(std::unique_ptr<Analytics> a) { m_analytics = std::move(a); }
Analytics& Engine::GetAnalytics() const { return *m_analytics; }

// ---- scene slots -----------------------------------------------------------------------------

int Engine::NewSceneSlot(bool live) {
    for (size_t i = 2; i < m_scenes.size(); ++i) {
        if (!m_scenes[i].used) {
            m_scenes[i] = SceneSlot{};
            m_scenes[i].used = true;
            m_scenes[i].live = live;
            return static_cast<int>(i);
        }
    }
    m_scenes.push_back(SceneSlot{});
    m_scenes.back().used = true;
    m_scenes.back().live = live;
    return static_cast<int>(m_scenes.size() - 1);
}

bool Engine::IsSceneLive(int slot) const {
    return slot >= 0 && slot < static_cast<int>(m_scenes.size()) && m_scenes[slot].live;
}

int Engine::SceneBuildIndexOfSlot(int slot) const {
    return slot >= 0 && slot < static_cast<int>(m_scenes.size()) ? m_scenes[slot].buildIndex : -1;
}

void Engine::MakeSceneLive(int slot) {
    SceneSlot& s = m_scenes[slot];
    // Set before any Awake runs: a root that an Awake creates in this scene is then activated by
    // CreateObject itself, since the loop below walks the earlier list.
    s.live = true;
    // Copy: an Awake may create or destroy roots.
    std::vector<GameObject*> roots = s.roots;
    std::vector<ObjRef> refs(roots.begin(), roots.end());
    for (auto& r : refs)
        if (GameObject* o = r.Get()) SetHierarchyActive(*o, true);
}

void Engine::DestroyScene(int slot) {
    // Not live from here on: an object a teardown makes in this scene is born inactive (no Awake,
    // no frame calls) and goes with the scene below, instead of running on in a slot that is gone.
    m_scenes[slot].live = false;
    // Repeats until the list is empty, since a teardown call may add a root after the handles were
    // taken. Destroying one root may also destroy another, whose handle then resolves to null and
    // is passed over.
    while (!m_scenes[slot].roots.empty()) {
        std::vector<ObjRef> refs(m_scenes[slot].roots.begin(), m_scenes[slot].roots.end());
        for (auto& r : refs)
            if (GameObject* o = r.Get()) DestroyNow(*o);
    }
    if (slot > kTemplateScene) m_scenes[slot] = SceneSlot{};
}

// ---- objects ---------------------------------------------------------------------------------

GameObject& Engine::NewObject(std::string name, GameObject* parent, int sceneSlot) {
    uint32_t index;
    if (!m_freeObjects.empty()) {
        index = m_freeObjects.back();
        m_freeObjects.pop_back();
    } else {
        m_objects.push_back({});
        m_objects.back().generation = NextGeneration();
        index = static_cast<uint32_t>(m_objects.size() - 1);
    }
    ObjectSlot& slot = m_objects[index];
    slot.object.reset(new GameObject());
    GameObject& o = *slot.object;
    o.m_id = {index + 1, slot.generation};
    o.m_name = std::move(name);
    o.m_transform.m_owner = &o;
    if (parent) {
        o.m_parent = parent;
        o.m_scene = parent->m_scene;
        parent->m_children.push_back(&o);
    } else {
        o.m_scene = sceneSlot;
        AddRoot(o);
    }
    return o;
}

void Engine::AddRoot(GameObject& o) { m_scenes[o.m_scene].roots.push_back(&o); }

void Engine::RemoveRoot(GameObject& o) {
    auto& r = m_scenes[o.m_scene].roots;
    r.erase(std::remove(r.begin(), r.end(), &o), r.end());
}

GameObject& Engine::CreateObject(std::string name, GameObject* parent) {
    // Until a first scene is loaded there is no active slot, and a new root goes to the survivors,
    // where scene loads leave it.
    int scene = m_activeSceneSlot >= 0 ? m_activeSceneSlot : kSurvivorScene;
    GameObject& o = NewObject(std::move(name), parent, scene);
    const bool parentActive = parent ? parent->m_activeInHierarchy : IsSceneLive(o.m_scene);
    SetHierarchyActive(o, parentActive);
    return o;
}

GameObject& Engine::CreatePendingObject(std::string name, GameObject* parent, int sceneSlot) {
    // Left inactive: components attached to it stay asleep until SetHierarchyActive reaches it,
    // for instance through MakeSceneLive once the whole scene has been built.
    return NewObject(std::move(name), parent, sceneSlot);
}

int GameObject::SceneIndex() const {
    return Engine::Current().SceneBuildIndexOfSlot(m_scene);
}
bool GameObject::IsTemplate() const { return m_scene == Engine::kTemplateScene; }

GameObject::~GameObject() = default;

// The flag is the object's own setting; whether it is really active also depends on its ancestors
// and scene. Under an inactive parent the flag is stored and takes effect when the parent becomes
// active.
void GameObject::SetActive(bool active) {
    if (m_activeSelf == active) return;
    m_activeSelf = active;
    Engine::Current().OnActiveChanged(*this);
}

Component* GameObject::AttachComponent(std::unique_ptr<Component> comp, uint8_t hooks, const std::type_info& type) {
    return Engine::Current().AttachComponent(*this, std::move(comp), hooks, type);
}

Component* Engine::AttachComponent(GameObject& obj, std::unique_ptr<Component> comp, uint8_t hooks,
                                   const std::type_info& type) {
    uint32_t index;
    if (!m_freeComponents.empty()) {
        index = m_freeComponents.back();
        m_freeComponents.pop_back();
    } else {
        m_components.push_back({});
        m_components.back().generation = NextGeneration();
        index = static_cast<uint32_t>(m_components.size() - 1);
    }
    Component* c = comp.get();
    // The slot, id, owner and type are filled in before Awake, so that Awake can take handles to
    // itself and reach its object. They are not yet set while the component's constructor runs.
    m_components[index].component = c;
    c->m_id = {index + 1, m_components[index].generation};
    c->m_object = &obj;
    c->m_hooks = hooks;
    c->m_type = Registry::Find(type);
    obj.m_components.push_back(std::move(comp));
    if (obj.m_activeInHierarchy) {
        c->m_awoken = true;
        c->Awake();
        if (c->m_enabled && obj.m_activeInHierarchy && !c->m_destroyPending) GoLive(*c);
    }
    return c;
}

const std::string& Component::TypeName() const {
    static const std::string unknown = "Component";
    return m_type ? m_type->name : unknown;
}

void Component::Enabled(bool on) {
    if (m_enabled == on) return;
    m_enabled = on;
    Engine::Current().OnComponentEnabledChanged(*this);
}

void Engine::OnComponentEnabledChanged(Component& c) {
    if (c.m_destroyPending || !c.m_object->m_activeInHierarchy) return;
    if (c.m_enabled && !c.m_live) {
        // An earlier sibling's Awake may enable this component before SetHierarchyActive has come
        // to it. It is woken here first, so that OnEnable does not run ahead of Awake; the flag
        // keeps the later visit from waking it twice.
        if (!c.m_awoken) {
            c.m_awoken = true;
            c.Awake();
        }
        if (c.m_enabled && c.m_object->m_activeInHierarchy) GoLive(c);
    } else if (!c.m_enabled && c.m_live) {
        GoDead(c);
    }
}

void Engine::GoLive(Component& c) {
    // The engine's records are complete before OnEnable runs, since OnEnable may disable the
    // component again and GoDead then has to find it live and listed.
    c.m_live = true;
    AddToHookLists(c);
    // `m_started` stays set for good, so disabling and enabling again does not repeat Start;
    // `m_startQueued` keeps a component toggled within one frame from being queued twice.
    if (!c.m_started && !c.m_startQueued) {
        c.m_startQueued = true;
        m_pendingStart.push_back(c.m_id);
    }
    c.OnEnable();
}

// Marked dead before OnDisable, so a nested deactivation does not call it a second time. Sequences
// are left alone: disabling a component does not stop them, whereas deactivating or destroying its
// object does.
void Engine::GoDead(Component& c) {
    c.m_live = false;
    RemoveFromHookLists(c);
    c.OnDisable();
}

void Engine::AddToHookLists(Component& c) {
    for (int k = 0; k < HookListCount; ++k) {
        // `m_hooks` has one bit per list: a value of 5 puts the component on lists 0 and 2. The
        // stored index is its place in the list, and -1 means it is absent.
        if (!(c.m_hooks & (1u << k)) || c.m_hookIndex[k] >= 0) continue;
        c.m_hookIndex[k] = static_cast<int32_t>(m_hookLists[k].size());
        m_hookLists[k].push_back(&c);
    }
}

void Engine::RemoveFromHookLists(Component& c) {
    for (int k = 0; k < HookListCount; ++k) {
        if (c.m_hookIndex[k] < 0) continue;
        // The entry is blanked, not erased, because DispatchHook may be walking this list by
        // index. Removing B from A, B, C leaves A, null, C; the next outermost dispatch closes the
        // gap and moves C's index from 2 to 1.
        m_hookLists[k][c.m_hookIndex[k]] = nullptr;
        c.m_hookIndex[k] = -1;
        m_hookListDirty[k] = true;
    }
}

void Engine::OnActiveChanged(GameObject& obj) {
    const bool parentActive = obj.m_parent ? obj.m_parent->m_activeInHierarchy : IsSceneLive(obj.m_scene);
    SetHierarchyActive(obj, parentActive);
}

void Engine::OnParentChanged(GameObject& obj) { OnActiveChanged(obj); }

// Brings the activity of `obj` and its descendants in line with their flags, running Awake/OnEnable
// for objects that become active and OnDisable for those that stop being active (parents first).
void Engine::SetHierarchyActive(GameObject& obj, bool parentActive) {
    const bool now = parentActive && obj.m_activeSelf && !obj.m_destroyPending;
    if (now != obj.m_activeInHierarchy) {
        // Updated before the callbacks, which then see the new state; a nested call that asks for
        // the same state finds nothing to change here.
        obj.m_activeInHierarchy = now;
        const Id id = obj.m_id;
        if (now) {
            // By index, because an Awake or OnEnable may add components. The object already counts
            // as active, so AttachComponent wakes those itself and the checks below pass over
            // them.
            for (size_t i = 0; i < obj.m_components.size(); ++i) {
                Component& c = *obj.m_components[i];
                if (c.m_destroyPending) continue;
                if (!c.m_awoken) {
                    c.m_awoken = true;
                    c.Awake();
                }
                // The callback may have destroyed the object, which makes `obj` dangle, or
                // deactivated it; the copied id tells the first case without touching `obj`. In
                // the second, the nested call has already dealt with the components and children.
                if (!ResolveObject(id) || !obj.m_activeInHierarchy) return;
                if (c.m_enabled && !c.m_live && !c.m_destroyPending) GoLive(c);
                if (!ResolveObject(id) || !obj.m_activeInHierarchy) return;
            }
        } else {
            for (size_t i = 0; i < obj.m_components.size(); ++i) {
                Component& c = *obj.m_components[i];
                // Stopped for every component, live or not: a disabled component may still have
                // sequences running, and none may run on an inactive object.
                StopSequences(c);
                if (c.m_live) GoDead(c);
            }
        }
    }
    // Children follow; copy the list since callbacks may re-parent or create objects.
    if (obj.m_children.empty()) return;
    std::vector<ObjRef> kids(obj.m_children.begin(), obj.m_children.end());
    for (auto& k : kids)
        if (GameObject* child = k.Get(); child && child->m_parent == &obj)
            SetHierarchyActive(*child, obj.m_activeInHierarchy);
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    GameObject* root = obj;
    while (root->m_parent) root = root->m_parent;
    if (root->m_scene == kSurvivorScene || root->m_scene == kTemplateScene) return;
    // RemoveRoot finds the list through `m_scene`, so the root must leave its old list before the
    // scene number changes and join the new one afterwards.
    RemoveRoot(*root);
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->m_scene = kSurvivorScene;
        for (auto* c : o->m_children) stack.push_back(c);
    }
    AddRoot(*root);
}

std::vector<GameObject*> Engine::Roots() const {
    std::vector<GameObject*> out = m_scenes[kSurvivorScene].roots;
    for (size_t i = 2; i < m_scenes.size(); ++i)
        if (m_scenes[i].used && m_scenes[i].live)
            out.insert(out.end(), m_scenes[i].roots.begin(), m_scenes[i].roots.end());
    return out;
}

void Engine::RootsInto(std::vector<GameObject*>& out) const {
    out.assign(m_scenes[kSurvivorScene].roots.begin(), m_scenes[kSurvivorScene].roots.end());
    for (size_t i = 2; i < m_scenes.size(); ++i)
        if (m_scenes[i].used && m_scenes[i].live)
            out.insert(out.end(), m_scenes[i].roots.begin(), m_scenes[i].roots.end());
}

GameObject* Engine::FindFirst(const std::function<bool(const GameObject&)>& match) const {
    // Depth first over the active objects of the loaded scenes, survivors first.
    std::vector<GameObject*> stack;
    auto roots = Roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->m_activeInHierarchy) continue;
        if (match(*o)) return o;
        for (auto it = o->m_children.rbegin(); it != o->m_children.rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}

GameObject* Engine::Find(std::string_view name) const {
    return FindFirst([&](const GameObject& o) { return o.m_name == name; });
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    return FindFirst([&](const GameObject& o) { return o.m_tag == tag; });
}

// ---- copying ----------------------------------------------------------------------------------

GameObject* Engine::CloneTree(const GameObject& src, GameObject* parent, int sceneSlot,
                              std::vector<std::pair<const GameObject*, GameObject*>>& map) {
    GameObject& o = NewObject(src.m_name, parent, sceneSlot);
    o.m_tag = src.m_tag;
    o.m_activeSelf = src.m_activeSelf;
    o.m_transform.m_localPosition = src.m_transform.m_localPosition;
    o.m_transform.m_localRotation = src.m_transform.m_localRotation;
    o.m_transform.m_localScale = src.m_transform.m_localScale;
    map.push_back({&src, &o});
    // A copy placed inside its own original (under it or a descendant) is not copied again.
    const GameObject* copyRoot = map.front().second;
    // Copying A under itself makes this matter: NewObject has already added the copy to A's
    // children, and without the check the recursion would copy the copy without end. Children
    // awaiting destruction are left out too.
    for (size_t i = 0; i < src.m_children.size(); ++i) {
        const GameObject* child = src.m_children[i];
        if (!child->m_destroyPending && child != copyRoot) CloneTree(*child, &o, sceneSlot, map);
    }
    return &o;
}

GameObject* Engine::CloneInto(const GameObject& original, GameObject* parent, int sceneSlot) {
    // Objects made here are not active yet: no lifecycle call runs until the caller activates them.
    std::vector<std::pair<const GameObject*, GameObject*>> map;
    // Works in three passes: all objects, then all components, then their fields. The id pairs in
    // `remap` let a field that refers into the original be pointed at the matching copy, say from
    // A's child B to the copy of B.
    GameObject* copy = CloneTree(original, parent, sceneSlot, map);
    CloneMap remap;
    for (auto& [from, to] : map) remap.objects.push_back({from->m_id, to->m_id});
    std::vector<std::pair<const Component*, Component*>> comps;
    for (auto& [from, to] : map) {
        for (auto& c : from->m_components) {
            if (c->m_destroyPending) continue;
            if (!c->m_type) {
                Log::Warning("cannot copy an unregistered component on " + from->m_name);
                continue;
            }
            Component* nc = c->m_type->create(*to);
            nc->m_enabled = c->m_enabled;
            comps.push_back({c.get(), nc});
            remap.components.push_back({c->m_id, nc->m_id});
        }
    }
    // Fields wait until each component has its copy, because a field may refer to a component that
    // comes later in the tree.
    for (auto& [from, to] : comps)
        for (auto& f : from->m_type->fields) f.copy(*from, *to, remap);
    return copy;
}

GameObject* Engine::Instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                                Transform* parent) {
    const int destScene = parent ? parent->gameObject().m_scene
                                 : (m_activeSceneSlot >= 0 ? m_activeSceneSlot : kSurvivorScene);
    GameObject* copy = CloneInto(original, parent ? &parent->gameObject() : nullptr, destScene);
    // Placed before activation, so that Awake and OnEnable see the final position and rotation.
    copy->m_transform.Position(position);
    copy->m_transform.Rotation(rotation);
    const bool parentActive = parent ? parent->gameObject().m_activeInHierarchy : IsSceneLive(destScene);
    SetHierarchyActive(*copy, parentActive);
    return copy;
}

GameObject* Engine::Instantiate(const GameObject& original, Transform* parent) {
    // Takes the original's Position() and Rotation(), not its local values, so a copy under a
    // different parent still appears where the original stands.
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

// ---- destruction -------------------------------------------------------------------------------

void Engine::Destroy(GameObject* obj, float delay) {
    if (!obj || obj->m_destroyPending) return;
    // A delayed request does not mark the object, so it stays fully usable and a direct Destroy
    // can overtake it. The due time is in scaled game time: asked at 10 with a delay of 2.5, it
    // falls due at 12.5.
    if (delay > 0.f) {
        m_delayedDestroys.push_back({ObjRef(obj), m_time.time + delay});
        return;
    }
    // Marked at once so that a second request is ignored, but the object stays active and keeps
    // its frame calls until FlushDestroys runs at the end of the frame.
    obj->m_destroyPending = true;
    m_destroyQueue.push_back(ObjRef(obj));
}

void Engine::Destroy(Component* comp) {
    if (!comp || comp->m_destroyPending) return;
    comp->m_destroyPending = true;
    m_componentDestroyQueue.push_back(comp->m_id);
}

void Engine::DestroyImmediate(GameObject* obj) {
    if (obj) DestroyNow(*obj);
}

void Engine::DestroyNow(GameObject& obj) {
    const Id id = obj.m_id;
    // Disable first (parents before children), then OnDestroy, then free the whole tree.
    obj.m_destroyPending = true;
    if (obj.m_activeInHierarchy) SetHierarchyActive(obj, false);
    if (!ResolveObject(id)) return;
    std::vector<GameObject*> order;
    std::vector<GameObject*> stack{&obj};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        for (auto it = o->m_children.rbegin(); it != o->m_children.rend(); ++it) stack.push_back(*it);
    }
    for (GameObject* o : order) {
        o->m_destroyPending = true;
        for (auto& c : o->m_components) {
            StopSequences(*c);
            if (c->m_live) GoDead(*c);
            // A component that was never woken gets no OnDestroy. The flag is cleared before the
            // call, so a nested teardown does not repeat it.
            if (c->m_awoken) {
                c->m_awoken = false;
                c->OnDestroy();
            }
        }
    }
    if (!ResolveObject(id)) return;
    // FreeObjectTree does not touch the list above the object, so the object is unlinked first;
    // otherwise its parent or scene would keep a dangling pointer.
    if (obj.m_parent) {
        auto& sib = obj.m_parent->m_children;
        sib.erase(std::remove(sib.begin(), sib.end(), &obj), sib.end());
    } else {
        RemoveRoot(obj);
    }
    FreeObjectTree(obj);
}

void Engine::FreeObjectTree(GameObject& obj) {
    for (GameObject* child : obj.m_children) FreeObjectTree(*child);
    obj.m_children.clear();
    for (auto& c : obj.m_components) {
        // Sequences and hook lists keep raw component pointers, so both must let go before the
        // component is freed.
        StopSequences(*c);
        RemoveFromHookLists(*c);
        ComponentSlot& cs = m_components[c->m_id.index - 1];
        cs.component = nullptr;
        // With the slot emptied and its generation moved on, handles read null even while the
        // destructors below run.
        cs.generation = NextGeneration();
        m_freeComponents.push_back(c->m_id.index - 1);
    }
    // Destroy components in reverse order of addition, before their object slot is reused.
    while (!obj.m_components.empty()) obj.m_components.pop_back();
    const uint32_t index = obj.m_id.index - 1;
    ObjectSlot& slot = m_objects[index];
    slot.generation = NextGeneration();
    std::unique_ptr<GameObject> dead = std::move(slot.object);
    m_freeObjects.push_back(index);
}

void Engine::DestroyComponentNow(Component& c) {
    StopSequences(c);
    if (c.m_live) GoDead(c);
    if (c.m_awoken) {
        c.m_awoken = false;
        c.OnDestroy();
    }
    RemoveFromHookLists(c);
    GameObject& o = *c.m_object;
    ComponentSlot& cs = m_components[c.m_id.index - 1];
    cs.component = nullptr;
    cs.generation = NextGeneration();
    m_freeComponents.push_back(c.m_id.index - 1);
    auto it = std::find_if(o.m_components.begin(), o.m_components.end(),
                           [&](auto& p) { return p.get() == &c; });
    if (it != o.m_components.end()) o.m_components.erase(it);
}

void Engine::FlushDestroys() {
    // Delayed destructions that are due join this frame's queue.
    for (auto& d : m_delayedDestroys) {
        if (d.due <= m_time.time + kTimeEpsilon) {
            if (GameObject* o = d.object.Get(); o && !o->m_destroyPending) {
                o->m_destroyPending = true;
                m_destroyQueue.push_back(ObjRef(o));
            }
            d.object = nullptr;
        }
    }
    std::erase_if(m_delayedDestroys, [](const DelayedDestroy& d) { return d.object.GetId().IsNull(); });

    // Teardown calls may request more destructions, and those are carried out in the same flush,
    // components before objects in each round.
    while (!m_componentDestroyQueue.empty() || !m_destroyQueue.empty()) {
        // The swap leaves an empty queue for requests made by the callbacks, so the batch being
        // walked does not change, and both vectors keep their storage for the next frame.
        m_componentDestroyBatch.swap(m_componentDestroyQueue);
        for (const Id& id : m_componentDestroyBatch)
            if (Component* c = ResolveComponent(id)) DestroyComponentNow(*c);
        m_componentDestroyBatch.clear();

        m_destroyBatch.swap(m_destroyQueue);
        for (const ObjRef& r : m_destroyBatch)
            if (GameObject* o = r.Get()) DestroyNow(*o);
        m_destroyBatch.clear();
    }
}

// ---- sequences ---------------------------------------------------------------------------------

std::suspend_always Sequence::promise_type::await_transform(WaitSeconds w) {
    const TimeState& t = Engine::Current().Time();
    wait = WaitKind::Seconds;
    // Measured in scaled time: at time 3 a wait of 2 seconds is due at 5, and it stands still
    // while the time scale is 0. The recorded frame holds back even a wait of 0 seconds until a
    // later frame.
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
    // Frame raises the step count after the simulation and before it resumes sequences. A wait
    // begun in FixedUpdate at count 41 is therefore due at 42, after the simulation of that same
    // step; one begun while resuming at 42 waits for 43.
    const TimeState& t = Engine::Current().Time();
    wait = WaitKind::Fixed;
    issuedFrame = t.frameCount;
    issuedStep = t.fixedStepCount;
    return {};
}

SequenceRef Component::StartSequence(Sequence seq) { return Engine::Current().StartSequence(*this, std::move(seq)); }
void Component::StopSequence(SequenceRef& seq) {
    Engine::Current().StopSequence(seq);
    seq = {};
}
void Component::StopAllSequences() { Engine::Current().StopSequences(*this); }
bool Component::IsRunning(SequenceRef seq) const { return Engine::Current().IsRunning(seq); }

SequenceRef Engine::StartSequence(Component& owner, Sequence seq) {
    Sequence::Handle h = seq.Release();
    if (!h) return {};
    if (!owner.m_object->m_activeInHierarchy || owner.m_destroyPending) {
        // Like the host engines: an inactive object cannot run sequences.
        Log::Warning("sequence not started: object " + owner.m_object->m_name + " is inactive");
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
    SequenceRef ref{index + 1, s.generation};
    ResumeSlot(index);  // first step runs now
    // The first step may have finished or stopped the sequence, which frees its slot; the caller
    // then gets an empty reference.
    return IsRunning(ref) ? ref : SequenceRef{};
}

bool Engine::IsRunning(SequenceRef ref) const {
    if (ref.index == 0 || ref.index > m_sequences.size()) return false;
    const SequenceSlot& s = m_sequences[ref.index - 1];
    return s.generation == ref.generation && s.handle && !s.stopped;
}

void Engine::StopSequence(SequenceRef ref) {
    if (!IsRunning(ref)) return;
    SequenceSlot& s = m_sequences[ref.index - 1];
    // A sequence can stop itself, directly or through its owner's deactivation. Destroying a
    // coroutine while it executes is undefined behaviour, so a running one is just marked, and
    // ResumeSlot frees it at its next suspension.
    s.stopped = true;
    if (s.running) return;  // destroyed by ResumeSlot once it suspends
    s.handle.destroy();
    s.handle = {};
    s.owner = nullptr;
    s.generation = NextGeneration();
    m_freeSequences.push_back(ref.index - 1);
}

void Engine::StopSequences(const Component& owner) {
    for (uint32_t i = 0; i < m_sequences.size(); ++i) {
        SequenceSlot& s = m_sequences[i];
        if (s.handle && s.owner == &owner && !s.stopped) StopSequence({i + 1, s.generation});
    }
}

void Engine::ResumeSlot(uint32_t index) {
    Sequence::Handle h = m_sequences[index].handle;
    m_sequences[index].running = true;
    h.promise().wait = WaitKind::None;
    h.resume();
    SequenceSlot& s = m_sequences[index];  // the vector may have grown
    s.running = false;
    // Copied out first, because the promise that holds it dies with the coroutine.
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

void Engine::ResumeSequences(bool fixedPhase) {
    // Slots added during the pass are not visited. A sequence started in a reused slot may be, but
    // the frame or step it recorded is the current one, so it is not due yet.
    const size_t n = m_sequences.size();
    for (uint32_t i = 0; i < n; ++i) {
        SequenceSlot& s = m_sequences[i];
        if (!s.handle || s.stopped || s.running) continue;
        const auto& p = s.handle.promise();
        bool due = false;
        if (fixedPhase) {
            due = p.wait == WaitKind::Fixed && p.issuedStep < m_time.fixedStepCount;
        } else if (p.issuedFrame < m_time.frameCount) {
            // A wait of 0.4f begun at time 0 is due at 0.400000006. After 0.4 seconds of frames
            // the clock is 0.000000006 short, and the tolerance lets the wait end in that frame
            // instead of one later.
            due = p.wait == WaitKind::Frame || (p.wait == WaitKind::Seconds && m_time.time + kTimeEpsilon >= p.resumeAt);
        }
        if (due) ResumeSlot(i);
    }
}

// ---- realtime delays ---------------------------------------------------------------------------

void Engine::DelayRealtime(int ms, std::function<void()> fn, Id owner) {
    // Counts on the wall clock, which a time scale of 0 does not stop. With a null owner the call
    // is made regardless; otherwise it is dropped if the owner is gone by then.
    m_realtimeDelays.push_back({m_wallClock->Now() + ms / 1000.0, owner, !owner.IsNull(), std::move(fn)});
}

void Engine::RunRealtimeDelays() {
    if (m_realtimeDelays.empty()) return;
    const double now = m_wallClock->Now();
    // Take the due ones out first: a continuation may schedule new delays.
    std::vector<RealtimeDelay> due;
    // The stable split keeps due calls in the order they were scheduled, not of their due times:
    // after a long frame, a 300 ms delay set before a 100 ms one runs first.
    auto split = std::stable_partition(m_realtimeDelays.begin(), m_realtimeDelays.end(),
                                       [&](const RealtimeDelay& d) { return d.due > now + kTimeEpsilon; });
    if (split == m_realtimeDelays.end()) return;
    due.assign(std::make_move_iterator(split), std::make_move_iterator(m_realtimeDelays.end()));
    m_realtimeDelays.erase(split, m_realtimeDelays.end());
    for (auto& d : due) {
        // Tested just before each call, so a continuation that frees the owner of a later one
        // cancels it. The id may name a component or an object; one generation counter serves both
        // tables, which keeps them apart.
        if (d.hasOwner && !ResolveComponent(d.owner) && !ResolveObject(d.owner)) continue;
        d.fn();
    }
}

// ---- application events ----------------------------------------------------------------------

void Engine::SetFocus(bool hasFocus) {
    if (hasFocus == m_hasFocus) return;
    m_hasFocus = hasFocus;
    if (m_audio) m_audio->Suspended(!hasFocus);
    for (Component* c : FindObjectsOfType<Component>()) c->OnApplicationFocus(hasFocus);
}

void Engine::Quit() {
    if (m_quitRequested) return;
    m_quitRequested = true;
    for (Component* c : FindObjectsOfType<Component>()) c->OnApplicationQuit();
}

// ---- scenes ------------------------------------------------------------------------------------

void Engine::SetSceneLibrary(std::shared_ptr<SceneLibrary> lib) { m_library = std::move(lib); }

int Engine::SceneCountInBuildSettings() const { return m_library ? m_library->SceneCount() : 0; }

void Engine::LoadScene(int buildIndex, LoadSceneMode mode) {
    if (!m_library || buildIndex < 0 || buildIndex >= m_library->SceneCount()) {
        Log::Warning("Scene with build index " + std::to_string(buildIndex) +
                     " couldn't be loaded because it is not in the build");
        return;
    }
    // Just recorded, with the load done at the end of the frame. There is room for one request:
    // LoadScene(2) followed by LoadScene(3) in the same frame loads scene 3 alone.
    m_loadRequested = true;
    m_requestedIndex = buildIndex;
    m_requestedMode = mode;
}

void Engine::LoadScene(std::string_view name, LoadSceneMode mode) {
    const int index = m_library ? m_library->IndexOf(name) : -1;
    if (index < 0) {
        Log::Warning("Scene '" + std::string(name) + "' couldn't be loaded because it is not in the build");
        return;
    }
    LoadScene(index, mode);
}

void Engine::LoadSceneNow(int buildIndex, LoadSceneMode mode) { PerformSceneLoad(buildIndex, mode); }

void Engine::PerformSceneLoad(int buildIndex, LoadSceneMode mode) {
    if (!m_library) throw SceneError("no scene library is set");
    // Build the new scene first: bad data throws here and the open scene stays as it was.
    const int slot = NewSceneSlot(false);
    try {
        m_library->BuildScene(buildIndex, *this, slot);
    } catch (...) {
        DestroyScene(slot);
        throw;
    }
    m_scenes[slot].buildIndex = buildIndex;
    if (mode == LoadSceneMode::Single) {
        // The old scenes are torn down before the new one wakes. A class-level slot emptied in
        // OnDestroy, as GameController's is, is therefore free when its successor's Awake looks at
        // it.
        for (size_t i = 2; i < m_scenes.size(); ++i)
            if (m_scenes[i].used && static_cast<int>(i) != slot) DestroyScene(static_cast<int>(i));
        m_activeSceneSlot = slot;
        m_activeScene = {buildIndex, m_library->SceneName(buildIndex)};
    } else if (m_activeSceneSlot < 0) {
        // An additive scene becomes the active one just when there was none; otherwise new roots
        // keep going to the earlier scene.
        m_activeSceneSlot = slot;
        m_activeScene = {buildIndex, m_library->SceneName(buildIndex)};
    }
    MakeSceneLive(slot);
    // Listeners are told after Awake and OnEnable have run for the new scene, but before its Start
    // calls, which wait for the next RunPendingStarts.
    sceneLoaded.Invoke(Scene{buildIndex, m_library->SceneName(buildIndex)}, mode);
}

// ---- the frame -------------------------------------------------------------------------------

void Engine::DispatchHook(HookList list) {
    auto& v = m_hookLists[list];
    // Closing gaps moves entries, so it waits until no dispatch is under way; a nested one would
    // shift the entries under the outer loop's index.
    if (m_dispatchDepth == 0 && m_hookListDirty[list]) {
        size_t w = 0;
        for (size_t r = 0; r < v.size(); ++r) {
            if (!v[r]) continue;
            v[r]->m_hookIndex[list] = static_cast<int32_t>(w);
            v[w++] = v[r];
        }
        v.resize(w);
        m_hookListDirty[list] = false;
    }
    ++m_dispatchDepth;
    // Components added during dispatch wait for the next pass; removed ones are skipped.
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = v[i];
        if (!c || !c->m_started) continue;
        // Per-step work begins in the frame after Start, wherever in its frame Start ran.
        if (list == ListFixedUpdate && c->m_startFrame == m_time.frameCount) continue;
        switch (list) {
            case ListUpdate: c->Update(); break;
            case ListLateUpdate: c->LateUpdate(); break;
            case ListFixedUpdate: c->FixedUpdate(); break;
            default: break;
        }
    }
    --m_dispatchDepth;
}

void Engine::RunPendingStarts() {
    // The size is read each time, so a component that goes live inside a Start gets its own Start
    // in this same pass.
    for (size_t i = 0; i < m_pendingStart.size(); ++i) {
        Component* c = ResolveComponent(m_pendingStart[i]);
        if (!c) continue;
        // Cleared even if the component was disabled before its turn, so that the next GoLive
        // queues it again.
        c->m_startQueued = false;
        if (c->m_live && !c->m_started) {
            c->m_started = true;
            c->m_startFrame = m_time.frameCount;
            c->Start();
        }
    }
    m_pendingStart.clear();
}

void Engine::Frame(double unscaledDelta) {
    TimeState& t = m_time;
    ++t.frameCount;
    t.unscaledDeltaTime = static_cast<float>(unscaledDelta);
    t.unscaledTime += unscaledDelta;
    // The cap keeps a long hitch from demanding a flood of physics steps. With a maximum of 0.1
    // and a time scale of 0.5, a frame of 0.5 seconds moves game time by 0.05, while unscaled time
    // and the wall clock move by the full 0.5.
    const double scaled = std::min(unscaledDelta, static_cast<double>(t.maximumDeltaTime)) * t.timeScale;
    t.deltaTime = static_cast<float>(scaled);
    t.time += scaled;
    m_wallClock->Advance(unscaledDelta);

    debugLines.clear();

    // 1. Input: pointer down / held / up for this frame, "Mouse X".
    if (m_input) m_input->BeginFrame(unscaledDelta);

    // 2. Physics steps while the accumulated scaled time holds a fixed step: first-frame calls for
    //    components that came live since (no object is simulated before its components have set
    //    it up, however many steps a long frame holds), per-step work, the simulation, its
    //    contact and trigger events, then sequences waiting for the physics step.
    while (t.fixedTime + t.fixedDeltaTime <= t.time + 1e-9) {
        // What does not fill a step carries over: with a step of 0.02 and 0.05 of time in hand,
        // two steps run and 0.01 waits for the next frame. A time scale of 0 adds no steps.
        t.fixedTime += t.fixedDeltaTime;
        // While this is set, Time::DeltaTime() returns the fixed step, so the same code works in
        // per-step and per-frame calls.
        t.inFixedStep = true;
        RunPendingStarts();
        DispatchHook(ListFixedUpdate);
        if (m_physics) {
            m_physics->Step(t.fixedDeltaTime);
            m_physics->DispatchEvents();
        }
        ++t.fixedStepCount;
        ResumeSequences(true);
        t.inFixedStep = false;
    }

    // 3. First-frame calls for components that have not had theirs, then the per-frame work.
    RunPendingStarts();
    DispatchHook(ListUpdate);

    // 4. Sequences waiting for a frame or for seconds; real-time delays that are due.
    ResumeSequences(false);
    RunRealtimeDelays();

    // 5. Animation state machines, then tweens.
    if (m_animation) m_animation->Update(t.deltaTime);
    if (m_tweens) m_tweens->Update(t.deltaTime, t.unscaledDeltaTime);

    // 6. Work after all per-frame work (cameras).
    DispatchHook(ListLateUpdate);

    // 7. Render (and audio, which follows the frame's state); debug shapes first, when on.
    if (m_audio) m_audio->Update(t.unscaledDeltaTime);
    if (drawDebugShapes)
        for (Component* c : FindObjectsOfType<Component>())
            if (c->IsActiveAndEnabled()) c->OnDrawGizmos();
    if (m_renderer) m_renderer->Render();

    // 8. Deferred destroys, then a requested scene load.
    FlushDestroys();
    if (m_loadRequested) {
        // Cleared before the load, so a request made by an Awake in the new scene is kept for the
        // next frame, and a load that throws is not tried again.
        m_loadRequested = false;
        PerformSceneLoad(m_requestedIndex, m_requestedMode);
    }
}

// ---- facades ---------------------------------------------------------------------------------

float Time::DeltaTime() {
    const TimeState& t = Engine::Current().Time();
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float Time::UnscaledDeltaTime() { return Engine::Current().Time().unscaledDeltaTime; }
float Time::FixedDeltaTime() { return Engine::Current().Time().fixedDeltaTime; }
float Time::TimeScale() { return Engine::Current().Time().timeScale; }
// Negative scales become 0, so game time cannot run backwards. The deltaTime of the current frame
// is already worked out; the new scale counts from the next Frame.
void Time::TimeScale(float s) { Engine::Current().Time().timeScale = s < 0.f ? 0.f : s; }
double Time::Now() { return Engine::Current().Time().time; }
uint64_t Time::FrameCount() { return Engine::Current().Time().frameCount; }

void SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) { Engine::Current().LoadScene(buildIndex, mode); }
void SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) { Engine::Current().LoadScene(name, mode); }
Scene SceneManager::GetActiveScene() { return Engine::Current().ActiveScene(); }
int SceneManager::SceneCountInBuildSettings() { return Engine::Current().SceneCountInBuildSettings(); }

void Debug::DrawLine(const Vec3& from, const Vec3& to, const Color& color) {
    Engine& e = Engine::Current();
    if (e.drawDebugShapes) e.debugLines.push_back({from, to, color});
}
bool Debug::DrawShapes() { return Engine::Current().drawDebugShapes; }
void Debug::DrawShapes(bool on) { Engine::Current().drawDebugShapes = on; }
const std::vector<DebugLine>& Debug::Lines() { return Engine::Current().debugLines; }

int Application::TargetFrameRate() { return Engine::Current().targetFrameRate; }
void Application::TargetFrameRate(int fps) { Engine::Current().targetFrameRate = fps; }
void Application::Quit() { Engine::Current().Quit(); }
int64_t Application::UtcNow() { return Engine::Current().utcNow(); }
void Application::DelayRealtime(int ms, std::function<void()> fn, Id owner) {
    Engine::Current().DelayRealtime(ms, std::move(fn), owner);
}

int Prefs::GetInt(std::string_view key, int d) { return Engine::Current().GetPrefs().GetInt(key, d); }
float Prefs::GetFloat(std::string_view key, float d) { return Engine::Current().GetPrefs().GetFloat(key, d); }
bool Prefs::HasKey(std::string_view key) { return Engine::Current().GetPrefs().HasKey(key); }
// Each setter is a commit of its own. Values that must change together belong in one Batch, as
// GameController::NextLevel does for its two counters.
void Prefs::SetInt(std::string_view key, int v) { Commit(PrefsStore::Batch().SetInt(key, v)); }
void Prefs::SetFloat(std::string_view key, float v) { Commit(PrefsStore::Batch().SetFloat(key, v)); }
void Prefs::DeleteKey(std::string_view key) { Commit(PrefsStore::Batch().DeleteKey(key)); }
bool Prefs::Commit(const PrefsStore::Batch& b) { return Engine::Current().GetPrefs().CommitOrKeep(b); }
bool Prefs::CommitNow(const PrefsStore::Batch& b) { return Engine::Current().GetPrefs().Commit(b); }

GameObject* Object::Instantiate(const Template& t, const Vec3& p, const Quat& r, Transform* parent) {
    return Engine::Current().Instantiate(t, p, r, parent);
}
GameObject* Object::Instantiate(const GameObject& o, const Vec3& p, const Quat& r, Transform* parent) {
    return Engine::Current().Instantiate(o, p, r, parent);
}
void Object::Destroy(GameObject* obj, float delay) { Engine::Current().Destroy(obj, delay); }
void Object::Destroy(Component* comp) { Engine::Current().Destroy(comp); }
void Object::DontDestroyOnLoad(GameObject* obj) { Engine::Current().DontDestroyOnLoad(obj); }

}  // namespace Platform
