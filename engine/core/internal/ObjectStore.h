#pragma once
// Engine-internal (never included by game code): the object store. It owns every scene object and
// component in generational slot tables, the scene slots with their roots, the per-hook dispatch
// lists, the queue of components waiting for Start and the destroy queues, and runs the lifecycle:
// activation (Awake, OnEnable), deactivation (OnDisable), destruction (OnDestroy) and copying.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/SlotTable.h"

namespace Platform {

class SequenceRunner;
struct TimeState;
struct Template;

class ObjectStore {
public:
    static constexpr int kSurvivorScene = 0;
    static constexpr int kTemplateScene = 1;

    ObjectStore(const TimeState& time, SequenceRunner& sequences);
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    // Tears down every object with its lifecycle calls, survivors and templates included.
    void DestroyAll();

    // ---- handles ---------------------------------------------------------------------------
    GameObject* ResolveObject(Id id) const;
    Component* ResolveComponent(Id id) const;

    // ---- objects ---------------------------------------------------------------------------
    GameObject& CreateObject(std::string name, GameObject* parent);
    GameObject* Instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                            Transform* parent);
    void Destroy(GameObject* obj, float delay);
    void Destroy(Component* comp);
    void DestroyImmediate(GameObject* obj);
    void DontDestroyOnLoad(GameObject* obj);
    GameObject* FindFirst(const std::function<bool(const GameObject&)>& match) const;
    std::vector<GameObject*> Roots() const;
    void RootsInto(std::vector<GameObject*>& out) const;

    // ---- lifecycle, called by objects, components and transforms ---------------------------
    Component* AttachComponent(GameObject& obj, std::unique_ptr<Component> comp, uint8_t hooks,
                               const std::type_info& type);
    void OnComponentEnabledChanged(Component& c);
    void OnActiveChanged(GameObject& obj);
    void OnParentChanged(GameObject& obj);
    void AddRoot(GameObject& obj);
    void RemoveRoot(GameObject& obj);

    // ---- scene slots ------------------------------------------------------------------------
    // A copy of `original` under `parent` in `sceneSlot`, not yet active (the loader places
    // templates with it; Instantiate activates what it returns).
    GameObject* CloneInto(const GameObject& original, GameObject* parent, int sceneSlot);
    // Objects built by the scene loader before they go live.
    GameObject& CreatePendingObject(std::string name, GameObject* parent, int sceneSlot);
    int NewSceneSlot(bool live);
    void MakeSceneLive(int sceneSlot);
    void DestroyScene(int sceneSlot);
    // Every loaded scene but `keep` (survivors and templates stay).
    void DestroyScenesExcept(int keep);
    bool IsSceneLive(int sceneSlot) const;
    int SceneBuildIndexOfSlot(int sceneSlot) const;
    void SetSceneBuildIndex(int sceneSlot, int buildIndex);
    // Whether the slot holds a scene (the survivors' and the templates' always do).
    bool SceneSlotInUse(int sceneSlot) const;
    // The scene new objects join (survivors while no scene is open).
    int ActiveSceneSlot() const { return m_activeSceneSlot; }
    void SetActiveSceneSlot(int sceneSlot) { m_activeSceneSlot = sceneSlot; }

    // ---- the frame's passes -------------------------------------------------------------------
    void DispatchHook(HookList list);
    void RunPendingStarts();
    // Deferred destroys, including delayed ones that are due.
    void FlushDestroys();

private:
    struct DelayedDestroy {
        ObjRef object;
        double due;
    };
    struct SceneSlot {
        bool used = false;
        bool live = false;
        int buildIndex = -1;
        std::vector<GameObject*> roots;
    };

    GameObject& NewObject(std::string name, GameObject* parent, int sceneSlot);
    int DestinationScene() const;
    void SetHierarchyActive(GameObject& obj, bool parentActive);
    // The first activation pass: marks `obj` and its descendants active as their flags say.
    void MarkActive(GameObject& obj);
    void GoLive(Component& c);
    void GoDead(Component& c);
    void AddToHookLists(Component& c);
    void RemoveFromHookLists(Component& c);
    void DestroyNow(GameObject& obj);
    void FreeObjectTree(GameObject& obj);
    void DestroyComponentNow(Component& c);
    GameObject* CloneTree(const GameObject& src, GameObject* parent, int sceneSlot,
                          std::vector<std::pair<const GameObject*, GameObject*>>& map);

    const TimeState& m_time;
    SequenceRunner& m_sequenceRunner;

    // A handle to a destroyed object or component (or one of an earlier engine: a class-level
    // `instance` slot surviving a test, say) reads as null.
    SlotTable<std::unique_ptr<GameObject>> m_objects;
    SlotTable<Component*> m_components;
    std::vector<SceneSlot> m_scenes;
    int m_activeSceneSlot = -1;

    // Per-hook dispatch lists: only live components of types that override the hook.
    std::vector<Component*> m_hookLists[HookListCount];
    bool m_hookListDirty[HookListCount] = {false, false, false};
    int m_dispatchDepth = 0;
    std::vector<Id> m_pendingStart;

    // Handles, not pointers: a destroy may be asked for while its target is being torn down with a
    // parent or a scene, and the queue is read only after that memory is freed (or reused).
    std::vector<ObjRef> m_destroyQueue;
    std::vector<Id> m_componentDestroyQueue;
    std::vector<ObjRef> m_destroyBatch;  // storage the flush keeps from frame to frame
    std::vector<Id> m_componentDestroyBatch;
    std::vector<DelayedDestroy> m_delayedDestroys;
};

}  // namespace Platform
