#pragma once
// Object creation, destruction and lookup, as game code reaches them through the current engine.
#include <string_view>
#include <vector>

#include "engine/core/FunctionRef.h"
#include "engine/core/GameObject.h"

namespace Platform {

struct Template;

// The components of type T that `walk` (a VisitComponents bound to its arguments) reaches, in its
// order; the first of them.
template <class T, class Walk>
std::vector<T*> ComponentsOfType(Walk&& walk) {
    std::vector<T*> out;
    walk([&](Component& c) {
        if (auto* t = dynamic_cast<T*>(&c)) out.push_back(t);
        return true;
    });
    return out;
}
template <class T, class Walk>
T* FirstComponentOfType(Walk&& walk) {
    T* found = nullptr;
    walk([&](Component& c) {
        found = dynamic_cast<T*>(&c);
        return found == nullptr;
    });
    return found;
}

struct Object {
    static GameObject* Instantiate(const Template& t, const Vec3& position, const Quat& rotation,
                                   Transform* parent = nullptr);
    static GameObject* Instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                                   Transform* parent = nullptr);
    static void Destroy(GameObject* obj, float delay = 0.f);
    static void Destroy(Component* comp);
    static void DontDestroyOnLoad(GameObject* obj);
    // The first active object with this name, in hierarchy order of the loaded scenes.
    static GameObject* Find(std::string_view name);
    // Every component of type T on live (active) objects, or on all objects, in hierarchy order of
    // the loaded scenes (survivors first).
    template <class T>
    static std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
        return ComponentsOfType<T>([&](FunctionRef<bool(Component&)> v) { VisitComponents(includeInactive, v); });
    }
    template <class T>
    static T* FindObjectOfType(bool includeInactive = false) {
        return FirstComponentOfType<T>([&](FunctionRef<bool(Component&)> v) { VisitComponents(includeInactive, v); });
    }
    // Calls `visit` with every component not being destroyed, in the order above, until it answers
    // false.
    static void VisitComponents(bool includeInactive, FunctionRef<bool(Component&)> visit);
};

}  // namespace Platform
