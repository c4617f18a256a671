#pragma once
// Generational handles: a slot index and a generation, zero meaning "none". A handle to a destroyed
// object or component reads as absent instead of dangling; every stored reference in the game
// (authored references, the managers' class-level `instance` slots) is one of these.
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

namespace Platform {

class GameObject;
class Component;
class Transform;

struct Id {
    uint32_t index = 0;  // slot index + 1; 0 is the null handle
    uint32_t generation = 0;
    constexpr bool IsNull() const { return index == 0; }
    friend constexpr bool operator==(const Id&, const Id&) = default;
};

// Resolution lives in the engine; declared here so the handle templates stay header-only.
GameObject* ResolveObject(Id id);
Component* ResolveComponent(Id id);
Id IdOf(const GameObject* obj);
Id IdOf(const Component* comp);

// A handle dereferenced (-> or *) while it names nothing: unset in the scene data, or its object
// or component destroyed. The message names the type the handle was for.
struct NullReferenceError : std::logic_error {
    using std::logic_error::logic_error;
};
[[noreturn]] void ThrowNullReference(const std::type_info& componentType);
[[noreturn]] void ThrowNullObjectReference();

// A reference to a scene object. Reads as null once the object is destroyed.
class ObjRef {
public:
    ObjRef() = default;
    ObjRef(std::nullptr_t) {}
    ObjRef(const GameObject* obj) : m_id(IdOf(obj)) {}
    ObjRef(const GameObject& obj) : m_id(IdOf(&obj)) {}
    static ObjRef FromId(Id id) {
        ObjRef r;
        r.m_id = id;
        return r;
    }

    GameObject* Get() const { return m_id.IsNull() ? nullptr : ResolveObject(m_id); }
    // Both throw NullReferenceError when the reference names nothing; Get() reads null instead.
    GameObject* operator->() const { return Checked(); }
    GameObject& operator*() const { return *Checked(); }
    explicit operator bool() const { return Get() != nullptr; }
    Id GetId() const { return m_id; }
    // The transform of the object (the scene data's transform references are object references).
    Transform* GetTransform() const;

    friend bool operator==(const ObjRef& a, const ObjRef& b) { return a.Get() == b.Get(); }

private:
    GameObject* Checked() const {
        GameObject* o = Get();
        if (!o) ThrowNullObjectReference();
        return o;
    }
    Id m_id;
};

// A reference to a component of type T (or derived). Reads as null once the component is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* comp) : m_id(IdOf(static_cast<const Component*>(comp))) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : m_id(other.GetId()) {}
    static Ref FromId(Id id) {
        Ref r;
        r.m_id = id;
        return r;
    }

    T* Get() const {
        if (m_id.IsNull()) return nullptr;
        return static_cast<T*>(ResolveComponent(m_id));
    }
    // Both throw NullReferenceError when the reference names nothing; Get() reads null instead.
    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    explicit operator bool() const { return Get() != nullptr; }
    Id GetId() const { return m_id; }
    void Reset() { m_id = {}; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }

private:
    T* Checked() const {
        T* c = Get();
        if (!c) ThrowNullReference(typeid(T));
        return c;
    }
    Id m_id;
};

}  // namespace Platform
