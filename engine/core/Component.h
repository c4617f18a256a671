#pragma once
// The base of every behaviour attached to a scene object. The engine calls the hooks below; a
// component type pays per frame only for the per-frame hooks it overrides (the engine keeps one
// contiguous list per hook, holding only the components of types that override it).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"

namespace Platform {

class Collider;
struct Collision;

// Which per-frame hooks a component type overrides; found at compile time by AddComponent<T>.
enum HookBits : uint8_t { HookUpdate = 1, HookLateUpdate = 2, HookFixedUpdate = 4 };
enum HookList : int { ListUpdate = 0, ListLateUpdate = 1, ListFixedUpdate = 2, HookListCount = 3 };

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    GameObject& gameObject() const { return *m_object; }
    Transform& transform() const;

    // Own enabled flag; a disabled component gets no per-frame calls.
    bool Enabled() const { return m_enabled; }
    void Enabled(bool on);
    // Enabled and on an object that is active in the hierarchy.
    bool IsActiveAndEnabled() const { return m_live; }

    // The registered type name (scene data's name for this component type).
    const std::string& TypeName() const;

    // Sequences owned by this component.
    SequenceRef StartSequence(Sequence seq);
    void StopSequence(SequenceRef& seq);
    void StopAllSequences();
    bool IsRunning(SequenceRef seq) const;

    // Lookups on the owning object, its children and its parents.
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // --- lifecycle hooks, in the order the engine calls them -----------------------------------
    virtual void Awake() {}      // at creation (when its object first becomes active)
    virtual void OnEnable() {}   // each time it becomes enabled and active
    virtual void Start() {}      // before its first frame
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}  // after all per-frame work
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnApplicationQuit() {}
    // Only while debug shapes are on (a development aid): draw with Debug::DrawLine.
    virtual void OnDrawGizmos() {}

private:
    friend class Engine;
    friend class ObjectStore;
    friend class SequenceRunner;
    friend class GameObject;
    friend Id IdOf(const Component* comp);

    GameObject* m_object = nullptr;
    Id m_id;
    const struct TypeInfo* m_type = nullptr;
    uint8_t m_hooks = 0;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_live = false;           // OnEnable called and OnDisable not yet
    bool m_destroyPending = false;
    bool m_startQueued = false;
    uint64_t m_startFrame = 0;     // the frame whose Start pass started it
    int32_t m_hookIndex[HookListCount] = {-1, -1, -1};
};

// Whether T overrides a hook: the member pointer's class is Component only when it does not.
template <class T>
constexpr uint8_t HooksOf() {
    uint8_t bits = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) bits |= HookUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) bits |= HookLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) bits |= HookFixedUpdate;
    return bits;
}

}  // namespace Platform
