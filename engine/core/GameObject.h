#pragma once
// Scene objects and their transforms. An object has a name, a tag, its own active flag, a parent and
// children in sibling order, and the components attached to it. Objects are created and destroyed
// through the engine; hold them through ObjRef, never through raw pointers kept across frames.
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Platform {

// A stamp of the object hierarchy's order, process-wide: it changes whenever an object gains or
// loses a parent, moves among its siblings, or joins or leaves a scene's roots, so that a reader
// of hierarchy order (the renderer's lists) sorts again only then.
uint32_t HierarchyStamp();
void HierarchyChanged();

enum class Space { Self, World };

class Transform {
public:
    GameObject& gameObject() const { return *m_owner; }

    Vec3 LocalPosition() const { return m_localPosition; }
    void LocalPosition(const Vec3& p) {
        m_localPosition = p;
        Forget();
    }
    Quat LocalRotation() const { return m_localRotation; }
    void LocalRotation(const Quat& q) {
        m_localRotation = glm::normalize(q);
        Forget();
    }
    Vec3 LocalScale() const { return m_localScale; }
    void LocalScale(const Vec3& s) {
        m_localScale = s;
        Forget();
    }
    Vec3 LocalEulerAngles() const { return Math::ToEuler(m_localRotation); }
    void LocalEulerAngles(const Vec3& e) {
        m_localRotation = Math::FromEuler(e);
        Forget();
    }

    Vec3 Position() const;
    void Position(const Vec3& p);
    Quat Rotation() const;
    void Rotation(const Quat& q);
    Vec3 EulerAngles() const { return Math::ToEuler(Rotation()); }
    void EulerAngles(const Vec3& e) { Rotation(Math::FromEuler(e)); }
    Vec3 LossyScale() const;

    Vec3 Forward() const { return Rotation() * Vec3(0, 0, 1); }
    Vec3 Up() const { return Rotation() * Vec3(0, 1, 0); }
    Vec3 Right() const { return Rotation() * Vec3(1, 0, 0); }

    // Moves by `delta` in the object's own axes (Self) or the world's.
    void Translate(const Vec3& delta, Space space = Space::Self);
    // Turns the forward axis toward a world point, keeping `up` as close to up as possible.
    void LookAt(const Vec3& worldPoint, const Vec3& up = Vec3(0, 1, 0));
    void Rotate(const Vec3& eulerDegrees, Space space = Space::Self);

    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;
    Vec3 TransformDirection(const Vec3& local) const { return Rotation() * local; }
    Vec3 InverseTransformDirection(const Vec3& world) const { return glm::inverse(Rotation()) * world; }
    glm::mat4 LocalToWorldMatrix() const;

    // Hierarchy.
    Transform* Parent() const;
    // The parent's object, or null at a root.
    GameObject* ParentObject() const;
    // Re-parents; with worldPositionStays the world pose is kept, else the local one.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int ChildCount() const;
    Transform* GetChild(int index) const;
    int GetSiblingIndex() const;
    void SetAsLastSibling();
    // A descendant by name, or by a path of names separated by '/'.
    Transform* Find(std::string_view path) const;

private:
    friend class GameObject;
    friend class Engine;
    friend class ObjectStore;
    // Forgets the world values cached here and below: a local value or the parent changed.
    void Forget() {
        if (m_treeCached) ForgetTree();
    }
    void ForgetTree();
    // Marks this transform and those above it as holding cached values (below them, Forget
    // must look).
    void Hold() const;

    GameObject* m_owner = nullptr;
    Vec3 m_localPosition{0.f};
    Quat m_localRotation{1.f, 0.f, 0.f, 0.f};
    Vec3 m_localScale{1.f};

    // The world pose, computed from the chain of parents when first asked for and kept until this
    // transform or one above it changes: bones and bodies ask for it many times a step, each
    // answer walking the chain. The values are the ones the walk gives, to the bit (each is
    // computed as before, once). `m_treeCached` false: nothing is cached here or anywhere below.
    enum : uint8_t { kPosition = 1, kRotation = 2, kScale = 4, kMatrix = 8 };
    mutable uint8_t m_cached = 0;
    mutable bool m_treeCached = false;
    mutable Vec3 m_worldPosition{0.f};
    mutable Quat m_worldRotation{1.f, 0.f, 0.f, 0.f};
    mutable Vec3 m_worldScale{1.f};
    mutable glm::mat4 m_worldMatrix{1.f};
};

class GameObject {
public:
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& Name() const { return m_name; }
    void Name(std::string n) { m_name = std::move(n); }
    const std::string& Tag() const { return m_tag; }
    void Tag(std::string t) { m_tag = std::move(t); }
    bool CompareTag(std::string_view t) const { return m_tag == t; }

    bool ActiveSelf() const { return m_activeSelf; }
    bool ActiveInHierarchy() const { return m_activeInHierarchy; }
    // Destroy was called on this object or a parent; it is freed at the end of the frame.
    bool IsBeingDestroyed() const {
        for (const GameObject* o = this; o; o = o->m_parent)
            if (o->m_destroyPending) return true;
        return false;
    }
    void SetActive(bool active);

    Transform& transform() { return m_transform; }
    const Transform& transform() const { return m_transform; }
    Id GetId() const { return m_id; }
    // The scene this object belongs to (its build index), or -1 for survivors and templates.
    int SceneIndex() const;
    bool IsTemplate() const;

    // Adds a component; on an active object it gets Awake and OnEnable at once.
    template <class T>
    T* AddComponent();

    template <class T>
    T* GetComponent() const {
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->m_destroyPending) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->m_destroyPending) out.push_back(t);
        return out;
    }
    // This object first, then its descendants in hierarchy order (depth first, sibling order).
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This object first, then each parent up to the root.
    template <class T>
    T* GetComponentInParent() const;

    const std::vector<std::unique_ptr<Component>>& Components() const { return m_components; }

private:
    friend class Engine;
    friend class ObjectStore;
    friend class Transform;
    GameObject() = default;

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
        if (!includeInactive && !m_activeInHierarchy) return;
        for (auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->m_destroyPending) {
                out.push_back(t);
                if (firstOnly) return;
            }
        }
        for (GameObject* child : m_children) {
            child->CollectInChildren(out, includeInactive, firstOnly);
            if (firstOnly && !out.empty()) return;
        }
    }
    Component* AttachComponent(std::unique_ptr<Component> comp, uint8_t hooks, const std::type_info& type);

    std::string m_name;
    std::string m_tag = "Untagged";
    bool m_activeSelf = true;
    bool m_activeInHierarchy = false;
    bool m_destroyPending = false;
    // Marked active by a scene's first activation pass; its components' Awake and OnEnable are
    // still to come in the second.
    bool m_activationPending = false;
    int m_scene = 0;  // engine scene slot; see Engine
    Id m_id;
    GameObject* m_parent = nullptr;
    std::vector<GameObject*> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    Transform m_transform;
};

// ---- templates -----------------------------------------------------------------------------

template <class T>
T* GameObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
    return static_cast<T*>(AttachComponent(std::make_unique<T>(), HooksOf<T>(), typeid(T)));
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->m_parent)
        if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return m_object->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return m_object->GetComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return m_object->GetComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return m_object->GetComponentInParent<T>();
}

inline Transform& Component::transform() const { return m_object->transform(); }

}  // namespace Platform
