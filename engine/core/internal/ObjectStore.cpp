/*
 * Carries scene objects and their components from creation through activation and frame calls to
 * destruction. Creation links an object under a parent or into a scene's root list;
 * SetHierarchyActive then walks down the tree, wakes components and passes them to GoLive, which
 * enters them in the hook lists and queues them for Start. RunPendingStarts marks queued
 * components as started, and DispatchHook passes over those that are not. Destroy only flags and
 * queues its target, and FlushDestroys does the teardown. Lifecycle calls may change the store in
 * the middle of a walk, so several walks copy handles, go by index or look an id up again after a
 * call.
 */
#include "engine/core/internal/ObjectStore.h"

#include <algorithm>

#include "engine/core/Assert.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/internal/SequenceRunner.h"
#include "engine/scene/Registry.h"

namespace Platform {

ObjectStore::ObjectStore(const TimeState& time, SequenceRunner& sequences)
    : m_time(time), m_sequenceRunner(sequences) {
    // The first two slots exist from the start, which is why scans for loaded scenes and free
    // slots begin at 2.
    m_scenes.resize(2);
    m_scenes[kSurvivorScene].used = true;
    m_scenes[kSurvivorScene].live = true;
    m_scenes[kTemplateScene].used = true;
    // In use but not live: a root object placed here gets parentActive false, so it and its
    // children stay without Awake, and Roots passes over them.
    m_scenes[kTemplateScene].live = false;
    for (auto& l : m_hookLists) l.reserve(256);
}

ObjectStore::~ObjectStore() = default;

void ObjectStore::DestroyAll() {
    // Until nothing is left: a teardown may make objects (or move them to the survivors) in a scene
    // already emptied; those are born inactive and freed on the next pass, while the services live.
    for (bool again = true; again;) {
        again = false;
        // Slots are reached by index and the size is read again each time, since a teardown that
        // opens a scene slot can reallocate m_scenes.
        for (size_t i = 0; i < m_scenes.size(); ++i)
            if (m_scenes[i].used && !m_scenes[i].roots.empty()) {
                DestroyScene(static_cast<int>(i));
                again = true;
            }
    }
}

// ---- handles ---------------------------------------------------------------------------------

GameObject* ObjectStore::ResolveObject(Id id) const {
    const auto* o = m_objects.Find(id);
    return o ? o->get() : nullptr;
}

// This table holds bare pointers; the component itself belongs to its object's m_components. Its
// id must therefore leave the table before the component is freed, as FreeObjectTree and
// DestroyComponentNow do.
Component* ObjectStore::ResolveComponent(Id id) const {
    const auto* c = m_components.Find(id);
    return c ? *c : nullptr;
}

// ---- scene slots -----------------------------------------------------------------------------

int ObjectStore::NewSceneSlot(bool live) {
    // The lowest free slot is reused: with 2 and 3 in use, freeing 2 makes the next scene slot 2
    // again. A slot number thus identifies a scene only as long as that scene is loaded.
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

bool ObjectStore::IsSceneLive(int slot) const {
    return slot >= 0 && slot < static_cast<int>(m_scenes.size()) && m_scenes[slot].live;
}

// Gives -1 both for a slot out of range and for a scene whose build index was not set.
int ObjectStore::SceneBuildIndexOfSlot(int slot) const {
    return slot >= 0 && slot < static_cast<int>(m_scenes.size()) ? m_scenes[slot].buildIndex : -1;
}

void ObjectStore::SetSceneBuildIndex(int slot, int buildIndex) {
    SG_ASSERT(SceneSlotInUse(slot), "a scene slot that holds no scene");
    m_scenes[slot].buildIndex = buildIndex;
}

bool ObjectStore::SceneSlotInUse(int slot) const {
    return slot >= 0 && slot < static_cast<int>(m_scenes.size()) && m_scenes[slot].used;
}

void ObjectStore::MakeSceneLive(int slot) {
    SG_ASSERT(SceneSlotInUse(slot), "a scene slot that holds no scene");
    // Use this reference only before the Awake calls below: one that opens a scene slot can
    // reallocate m_scenes and leave it dangling.
    SceneSlot& s = m_scenes[slot];
    s.live = true;
    // Two passes, as scene trees do: the whole scene is marked active first, so that an Awake sees
    // every object that goes live with it (later roots too) as active; then Awake and OnEnable run
    // object by object in hierarchy order. Copy the roots: an Awake may create or destroy roots.
    std::vector<ObjRef> refs(s.roots.begin(), s.roots.end());
    for (auto& r : refs)
        if (GameObject* o = r.Get()) MarkActive(*o);
    for (auto& r : refs)
        if (GameObject* o = r.Get()) OnActiveChanged(*o);
}

void ObjectStore::MarkActive(GameObject& obj) {
    // Stopping here also leaves out the whole subtree, so an object under a parent with
    // m_activeSelf off stays inactive whatever its own flag says.
    if (!obj.m_activeSelf || obj.m_destroyPending || obj.m_activeInHierarchy) return;
    obj.m_activeInHierarchy = true;
    // The activity flag now already has its final value, so this second flag is what tells
    // SetHierarchyActive that the components still wait for Awake and OnEnable.
    obj.m_activationPending = true;
    for (GameObject* child : obj.m_children) MarkActive(*child);
}

void ObjectStore::DestroyScene(int slot) {
    // Not live from here on: an object a teardown makes in this scene is born inactive (no Awake,
    // no frame calls) and goes with the scene below, instead of running on in a slot that is gone.
    SG_ASSERT(SceneSlotInUse(slot), "a scene slot that holds no scene");
    m_scenes[slot].live = false;
    // Roots are taken as handles, because tearing one down may destroy another, and the loop
    // repeats until none is left, because a teardown may add roots. The slot is indexed afresh
    // each time in case m_scenes was reallocated.
    while (!m_scenes[slot].roots.empty()) {
        std::vector<ObjRef> refs(m_scenes[slot].roots.begin(), m_scenes[slot].roots.end());
        for (auto& r : refs)
            if (GameObject* o = r.Get()) DestroyNow(*o);
    }
    // Only loaded scenes give their slot back. The survivor and template slots stay in use, though
    // no longer live, so objects made during shutdown still have a slot to join.
    if (slot > kTemplateScene) m_scenes[slot] = SceneSlot{};
}

// A `keep` that matches no loaded slot, such as -1, destroys them all.
void ObjectStore::DestroyScenesExcept(int keep) {
    for (size_t i = 2; i < m_scenes.size(); ++i)
        if (m_scenes[i].used && static_cast<int>(i) != keep) DestroyScene(static_cast<int>(i));
}

// ---- objects ---------------------------------------------------------------------------------

GameObject& ObjectStore::NewObject(std::string name, GameObject* parent, int sceneSlot) {
    // Each object has its own allocation, so the raw pointers kept in parents, root lists and
    // transforms hold even if the table moves its entries.
    const Id id = m_objects.Insert(std::unique_ptr<GameObject>(new GameObject()));
    GameObject& o = **m_objects.Find(id);
    o.m_id = id;
    o.m_name = std::move(name);
    o.m_transform.m_owner = &o;
    HierarchyChanged();
    // A child takes its parent's scene and ignores `sceneSlot`; only objects without a parent go
    // into a root list.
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

// m_scene must be set before the call, as it picks the list to join.
void ObjectStore::AddRoot(GameObject& o) {
    SG_ASSERT(SceneSlotInUse(o.m_scene), "an object in a scene slot that holds no scene");
    m_scenes[o.m_scene].roots.push_back(&o);
    HierarchyChanged();
}

void ObjectStore::RemoveRoot(GameObject& o) {
    // The list is found through m_scene, so an object has to be removed before its scene changes.
    auto& r = m_scenes[o.m_scene].roots;
    r.erase(std::remove(r.begin(), r.end(), &o), r.end());
    HierarchyChanged();
}

int ObjectStore::DestinationScene() const {
    return m_activeSceneSlot >= 0 ? m_activeSceneSlot : kSurvivorScene;
}

GameObject& ObjectStore::CreateObject(std::string name, GameObject* parent) {
    const int scene = DestinationScene();
    GameObject& o = NewObject(std::move(name), parent, scene);
    // Asks about o.m_scene rather than `scene`: the two differ when the parent lives outside the
    // destination scene.
    const bool parentActive = parent ? parent->m_activeInHierarchy : IsSceneLive(o.m_scene);
    SetHierarchyActive(o, parentActive);
    return o;
}

GameObject& ObjectStore::CreatePendingObject(std::string name, GameObject* parent, int sceneSlot) {
    return NewObject(std::move(name), parent, sceneSlot);
}

int GameObject::SceneIndex() const {
    return Engine::Current().Store().SceneBuildIndexOfSlot(m_scene);
}
bool GameObject::IsTemplate() const { return m_scene == ObjectStore::kTemplateScene; }

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active) return;
    m_activeSelf = active;
    // The flag is stored first because the store works from it. Under an inactive parent the
    // object stays inactive, and the flag counts once the parent becomes active.
    Engine::Current().Store().OnActiveChanged(*this);
}

Component* GameObject::AttachComponent(std::unique_ptr<Component> comp, uint8_t hooks, const std::type_info& type) {
    return Engine::Current().Store().AttachComponent(*this, std::move(comp), hooks, type);
}

Component* ObjectStore::AttachComponent(GameObject& obj, std::unique_ptr<Component> comp, uint8_t hooks,
                                   const std::type_info& type) {
    Component* c = comp.get();
    c->m_id = m_components.Insert(c);
    c->m_object = &obj;
    c->m_hooks = hooks;
    c->m_type = Registry::Find(type);
    obj.m_components.push_back(std::move(comp));
    // On an inactive object the component is only registered; its Awake comes when
    // SetHierarchyActive first reaches it. Id, owner, hooks and type are all filled in by now, so
    // Awake can rely on them.
    if (obj.m_activeInHierarchy) {
        c->m_awoken = true;
        c->Awake();
        if (c->m_enabled && obj.m_activeInHierarchy && !c->m_destroyPending) GoLive(*c);
    }
    return c;
}

const std::string& Component::TypeName() const {
    // Static because the function returns a reference. It serves components whose type the
    // registry did not find.
    static const std::string unknown = "Component";
    return m_type ? m_type->name : unknown;
}

void Component::Enabled(bool on) {
    if (m_enabled == on) return;
    m_enabled = on;
    Engine::Current().Store().OnComponentEnabledChanged(*this);
}

void ObjectStore::OnComponentEnabledChanged(Component& c) {
    // On an inactive object the changed flag is enough, since activation reads m_enabled when it
    // comes.
    if (c.m_destroyPending || !c.m_object->m_activeInHierarchy) return;
    if (c.m_enabled && !c.m_live) {
        // An object can be active while this component still waits for Awake: between the two
        // passes of MakeSceneLive, or when the Awake of an earlier component enables it.
        if (!c.m_awoken) {
            c.m_awoken = true;
            c.Awake();
        }
        if (c.m_enabled && c.m_object->m_activeInHierarchy) GoLive(c);
    } else if (!c.m_enabled && c.m_live) {
        GoDead(c);
    }
}

void ObjectStore::GoLive(Component& c) {
    // State and lists are settled before OnEnable runs, so a component that disables itself there
    // is taken out again by GoDead in the usual way.
    c.m_live = true;
    AddToHookLists(c);
    // Start runs once in a component's life, so enabling it again later does not queue it.
    // m_startQueued prevents a second entry when it is switched off and on before the queue is
    // run.
    if (!c.m_started && !c.m_startQueued) {
        c.m_startQueued = true;
        m_pendingStart.push_back(c.m_id);
    }
    c.OnEnable();
}

void ObjectStore::GoDead(Component& c) {
    // Cleared before OnDisable, so a nested deactivation or teardown finds the component no longer
    // live and does not call OnDisable twice.
    c.m_live = false;
    RemoveFromHookLists(c);
    c.OnDisable();
}

void ObjectStore::AddToHookLists(Component& c) {
    for (int k = 0; k < HookListCount; ++k) {
        // Bit k of m_hooks stands for list k, so a value of 5 (binary 101) enters lists 0 and 2.
        // An index of -1 means the component is not in that list.
        if (!(c.m_hooks & (1u << k)) || c.m_hookIndex[k] >= 0) continue;
        c.m_hookIndex[k] = static_cast<int32_t>(m_hookLists[k].size());
        m_hookLists[k].push_back(&c);
    }
}

void ObjectStore::RemoveFromHookLists(Component& c) {
    for (int k = 0; k < HookListCount; ++k) {
        if (c.m_hookIndex[k] < 0) continue;
        SG_ASSERT(static_cast<size_t>(c.m_hookIndex[k]) < m_hookLists[k].size() && m_hookLists[k][c.m_hookIndex[k]] == &c,
                  "a component's hook index that does not name it");
        // The entry is blanked, not erased: a pass may be walking this list by index, and the
        // other components' stored indices must stay right. DispatchHook closes the gaps later.
        m_hookLists[k][c.m_hookIndex[k]] = nullptr;
        c.m_hookIndex[k] = -1;
        m_hookListDirty[k] = true;
    }
}

void ObjectStore::OnActiveChanged(GameObject& obj) {
    // A root has no parent to follow, so whether its scene is live takes that place.
    const bool parentActive = obj.m_parent ? obj.m_parent->m_activeInHierarchy : IsSceneLive(obj.m_scene);
    SetHierarchyActive(obj, parentActive);
}

void ObjectStore::OnParentChanged(GameObject& obj) { OnActiveChanged(obj); }

// Brings the activity of `obj` and its descendants in line with their flags, running Awake/OnEnable
// for objects that become active and OnDisable for those that stop being active (parents first).
void ObjectStore::SetHierarchyActive(GameObject& obj, bool parentActive) {
    const bool now = parentActive && obj.m_activeSelf && !obj.m_destroyPending;
    // An object marked active by a scene's first pass still has its components' calls to come,
    // whoever reaches it first: the second pass, or a re-parenting from an earlier Awake.
    if (now != obj.m_activeInHierarchy || (now && obj.m_activationPending)) {
        obj.m_activeInHierarchy = now;
        obj.m_activationPending = false;
        const Id id = obj.m_id;
        if (now) {
            // Goes by index because Awake may attach components and grow the vector. Those are
            // woken by AttachComponent itself, so the checks below pass over them when the loop
            // reaches them.
            for (size_t i = 0; i < obj.m_components.size(); ++i) {
                Component& c = *obj.m_components[i];
                if (c.m_destroyPending) continue;
                if (!c.m_awoken) {
                    c.m_awoken = true;
                    c.Awake();
                }
                // Awake may have destroyed the object at once, so the id is checked before `obj`
                // is touched. If it was merely deactivated, the nested call has already dealt with
                // its components and children.
                if (!ResolveObject(id) || !obj.m_activeInHierarchy) return;
                // m_live is checked because Awake may have switched the component off and on,
                // which already made it live.
                if (c.m_enabled && !c.m_live && !c.m_destroyPending) GoLive(c);
                if (!ResolveObject(id) || !obj.m_activeInHierarchy) return;
            }
        } else {
            for (size_t i = 0; i < obj.m_components.size(); ++i) {
                Component& c = *obj.m_components[i];
                // Made for every component, live or not. Disabling a single component through
                // Enabled does not make this call.
                m_sequenceRunner.StopAll(c);
                if (c.m_live) GoDead(c);
            }
        }
    }
    // Children follow; copy the list since callbacks may re-parent or create objects.
    if (obj.m_children.empty()) return;
    std::vector<ObjRef> kids(obj.m_children.begin(), obj.m_children.end());
    // A child that a callback destroyed reads as null, and one that was moved away now follows
    // another parent; both are left out.
    for (auto& k : kids)
        if (GameObject* child = k.Get(); child && child->m_parent == &obj)
            SetHierarchyActive(*child, obj.m_activeInHierarchy);
}

void ObjectStore::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    // Only whole trees move between scenes, so asking for a child takes its root and everything
    // under it along.
    GameObject* root = obj;
    while (root->m_parent) root = root->m_parent;
    if (root->m_scene == kSurvivorScene || root->m_scene == kTemplateScene) return;
    // Must come before m_scene is overwritten below, or the root would be looked for in the
    // survivors' list and stay in the old one.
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

std::vector<GameObject*> ObjectStore::Roots() const {
    std::vector<GameObject*> out = m_scenes[kSurvivorScene].roots;
    for (size_t i = 2; i < m_scenes.size(); ++i)
        if (m_scenes[i].used && m_scenes[i].live)
            out.insert(out.end(), m_scenes[i].roots.begin(), m_scenes[i].roots.end());
    return out;
}

void ObjectStore::RootsInto(std::vector<GameObject*>& out) const {
    // Same order as Roots, but written over the caller's vector, so its storage can be reused from
    // call to call.
    out.assign(m_scenes[kSurvivorScene].roots.begin(), m_scenes[kSurvivorScene].roots.end());
    for (size_t i = 2; i < m_scenes.size(); ++i)
        if (m_scenes[i].used && m_scenes[i].live)
            out.insert(out.end(), m_scenes[i].roots.begin(), m_scenes[i].roots.end());
}

GameObject* ObjectStore::FindFirst(const std::function<bool(const GameObject&)>& match) const {
    // Depth first over the active objects of the loaded scenes, survivors first.
    std::vector<GameObject*> stack;
    auto roots = Roots();
    // Pushed in reverse so that the first is popped first. With roots A and B, and C and D under
    // A, the visit goes A, C, D, B.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        // Skipping an inactive object skips its subtree too, as nothing below it can be active.
        if (!o->m_activeInHierarchy) continue;
        if (match(*o)) return o;
        for (auto it = o->m_children.rbegin(); it != o->m_children.rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}

// ---- copying ----------------------------------------------------------------------------------

GameObject* ObjectStore::CloneTree(const GameObject& src, GameObject* parent, int sceneSlot,
                              std::vector<std::pair<const GameObject*, GameObject*>>& map) {
    GameObject& o = NewObject(src.m_name, parent, sceneSlot);
    o.m_tag = src.m_tag;
    o.m_activeSelf = src.m_activeSelf;
    o.m_transform.m_localPosition = src.m_transform.m_localPosition;
    o.m_transform.m_localRotation = src.m_transform.m_localRotation;
    o.m_transform.m_localScale = src.m_transform.m_localScale;
    o.m_transform.Forget();
    map.push_back({&src, &o});
    // A copy placed inside its own original (under it or a descendant) is not copied again.
    const GameObject* copyRoot = map.front().second;
    // For example, copying A, whose child is B, to a place under B puts the copy A' among B's
    // children before B is copied. Passing over A' there gives B, A', B' instead of a copy without
    // end. Children waiting for destruction are left out as well.
    for (size_t i = 0; i < src.m_children.size(); ++i) {
        const GameObject* child = src.m_children[i];
        if (!child->m_destroyPending && child != copyRoot) CloneTree(*child, &o, sceneSlot, map);
    }
    return &o;
}

GameObject* ObjectStore::CloneInto(const GameObject& original, GameObject* parent, int sceneSlot) {
    // Objects made here are not active yet: no lifecycle call runs until the caller activates them.
    std::vector<std::pair<const GameObject*, GameObject*>> map;
    GameObject* copy = CloneTree(original, parent, sceneSlot, map);
    CloneMap remap;
    // Pairs each original id with its copy's id, so that field copying can point references inside
    // the tree at the copies.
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
    // Fields wait until all components exist, since a field on the root may refer to a component
    // on a child, or the reverse, and `remap` must already hold both.
    for (auto& [from, to] : comps)
        for (auto& f : from->m_type->fields) f.copy(*from, *to, remap);
    return copy;
}

GameObject* ObjectStore::Instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                                Transform* parent) {
    const int destScene = parent ? parent->gameObject().m_scene : DestinationScene();
    GameObject* copy = CloneInto(original, parent ? &parent->gameObject() : nullptr, destScene);
    // Placed before activation, so Awake and OnEnable already see the final position and rotation.
    copy->m_transform.Position(position);
    copy->m_transform.Rotation(rotation);
    const bool parentActive = parent ? parent->gameObject().m_activeInHierarchy : IsSceneLive(destScene);
    SetHierarchyActive(*copy, parentActive);
    return copy;
}

// ---- destruction -------------------------------------------------------------------------------

void ObjectStore::Destroy(GameObject* obj, float delay) {
    if (!obj || obj->m_destroyPending) return;
    if (delay > 0.f) {
        // The object is not flagged as pending while it waits, so a plain Destroy in the meantime
        // still takes effect. The handle then reads as null when the time comes.
        m_delayedDestroys.push_back({ObjRef(obj), m_time.time + delay});
        return;
    }
    // Until the flush the object keeps its frame calls, unless an activity walk reaches it first:
    // this flag makes SetHierarchyActive switch it off.
    obj->m_destroyPending = true;
    m_destroyQueue.push_back(ObjRef(obj));
}

void ObjectStore::Destroy(Component* comp) {
    if (!comp || comp->m_destroyPending) return;
    comp->m_destroyPending = true;
    m_componentDestroyQueue.push_back(comp->m_id);
}

void ObjectStore::DestroyImmediate(GameObject* obj) {
    // No queue is involved, so `obj` must not be used after this returns.
    if (obj) DestroyNow(*obj);
}

void ObjectStore::DestroyNow(GameObject& obj) {
    const Id id = obj.m_id;
    // Disable first (parents before children), then OnDestroy, then free the whole tree.
    obj.m_destroyPending = true;
    // As m_destroyPending is already set, a SetActive call from an OnDisable cannot make the
    // object active again.
    if (obj.m_activeInHierarchy) SetHierarchyActive(obj, false);
    // An OnDisable may itself have destroyed this object, in which case `obj` is already freed and
    // there is nothing left to do.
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
            m_sequenceRunner.StopAll(*c);
            if (c->m_live) GoDead(*c);
            // A component that was never woken gets no OnDestroy. The flag is cleared before the
            // call so that a nested teardown does not repeat it.
            if (c->m_awoken) {
                c->m_awoken = false;
                c->OnDestroy();
            }
        }
    }
    if (!ResolveObject(id)) return;
    HierarchyChanged();
    // Unlinked before it is freed, so that neither the parent nor the scene keeps a pointer to a
    // dead object.
    if (obj.m_parent) {
        auto& sib = obj.m_parent->m_children;
        sib.erase(std::remove(sib.begin(), sib.end(), &obj), sib.end());
    } else {
        RemoveRoot(obj);
    }
    FreeObjectTree(obj);
}

void ObjectStore::FreeObjectTree(GameObject& obj) {
    // Children are freed first. They do not unlink themselves from this list, which is why it is
    // cleared as a whole afterwards.
    for (GameObject* child : obj.m_children) FreeObjectTree(*child);
    obj.m_children.clear();
    for (auto& c : obj.m_components) {
        m_sequenceRunner.StopAll(*c);
        RemoveFromHookLists(*c);
        // From here the id resolves to null, before the component's destructor runs below.
        m_components.Erase(c->m_id);
    }
    // Destroy components in reverse order of addition, before their object slot is reused.
    while (!obj.m_components.empty()) obj.m_components.pop_back();
    // Erase hands back ownership, so the object is destroyed at the end of this scope, after its
    // id has stopped resolving.
    std::unique_ptr<GameObject> dead = m_objects.Erase(obj.m_id);
}

void ObjectStore::DestroyComponentNow(Component& c) {
    m_sequenceRunner.StopAll(c);
    if (c.m_live) GoDead(c);
    if (c.m_awoken) {
        c.m_awoken = false;
        c.OnDestroy();
    }
    RemoveFromHookLists(c);
    // Fetched while `c` still exists: the erase at the end frees the component and leaves the
    // reference dangling.
    GameObject& o = *c.m_object;
    m_components.Erase(c.m_id);
    auto it = std::find_if(o.m_components.begin(), o.m_components.end(),
                           [&](auto& p) { return p.get() == &c; });
    if (it != o.m_components.end()) o.m_components.erase(it);
}

void ObjectStore::FlushDestroys() {
    // Delayed destructions that are due join this frame's queue.
    for (auto& d : m_delayedDestroys) {
        // A delay of 0.5 asked for at time 10 is due at 10.5 and is taken by the first flush whose
        // time is at least that, less the epsilon.
        if (d.due <= m_time.time + kTimeEpsilon) {
            if (GameObject* o = d.object.Get(); o && !o->m_destroyPending) {
                o->m_destroyPending = true;
                m_destroyQueue.push_back(ObjRef(o));
            }
            // A null handle marks the entry as dealt with, also when its object was already gone
            // or queued, and the erase below removes it.
            d.object = nullptr;
        }
    }
    std::erase_if(m_delayedDestroys, [](const DelayedDestroy& d) { return d.object.GetId().IsNull(); });

    // Teardown calls may ask for more destroys. Looping until both queues are empty completes
    // those in this same flush.
    while (!m_componentDestroyQueue.empty() || !m_destroyQueue.empty()) {
        // The swap gives the loop a list that does not change under it: new requests go to the
        // emptied queue and wait for the next round. A component freed meanwhile with its object
        // resolves to null and is skipped.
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


// ---- the frame's passes ----------------------------------------------------------------------------

void ObjectStore::DispatchHook(HookList list) {
    auto& v = m_hookLists[list];
    // Compacts only outside any dispatch, since an outer pass may hold an index into this list.
    // [A, null, C] becomes [A, C]: C moves from 2 to 1, its stored index follows, and the order is
    // kept.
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
    // Back to the outer depth however the pass ends: a hook that throws must not leave the lists
    // held as if a pass were still under way (they would never be compacted again).
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } depthGuard(m_dispatchDepth);
    // Components added during dispatch wait for the next pass; removed ones are skipped.
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        // Read from the vector on each step, because a hook that makes components live can
        // reallocate it or blank entries further on.
        Component* c = v[i];
        // A component joins the list in GoLive, before its Start has run, and gets no hook call
        // until then.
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
}

void ObjectStore::RunPendingStarts() {
    // The size is read on every step, so a component that goes live during another's Start is
    // appended and started in this same pass.
    for (size_t i = 0; i < m_pendingStart.size(); ++i) {
        Component* c = ResolveComponent(m_pendingStart[i]);
        if (!c) continue;
        // Cleared even if the component is not live now. One that was disabled before its Start
        // drops out here, and GoLive can queue it again when it is next enabled.
        c->m_startQueued = false;
        if (c->m_live && !c->m_started) {
            c->m_started = true;
            c->m_startFrame = m_time.frameCount;
            c->Start();
        }
    }
    m_pendingStart.clear();
}

}  // namespace Platform
