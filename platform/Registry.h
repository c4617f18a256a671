#pragma once
// The component registry: each component type declares once its scene-data name, its authored fields
// and its bindable operations. The scene loader, object copying and control bindings all work from
// this table, so no class has parsing code of its own.
//
//   SG_REGISTER_COMPONENT(Timer, [](auto& t) {
//       t.Field("startTime", &Timer::startTime);
//       t.Field("holder", &Timer::holder);
//       t.Op("Pause", &Timer::Pause);
//   });
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/GameObject.h"
#include "platform/Handle.h"

namespace Platform {

class SceneLibrary;

// A problem with one authored value; the loader adds file, object path, component and field.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Old-to-new identities when a tree of objects is copied; references into the tree follow the copy.
struct CloneMap {
    std::vector<std::pair<Id, Id>> objects;
    std::vector<std::pair<Id, Id>> components;
    Id MapObject(Id id) const;
    Id MapComponent(Id id) const;
};

// What reading an authored value may need: references by path, templates from the library.
class ReadContext {
public:
    virtual ~ReadContext() = default;
    // The object at a path of names ("Root/Child/Leaf") in the document being read, or null.
    virtual GameObject* ResolvePath(std::string_view path) const = 0;
    // A template by asset path; throws FieldError when it cannot be loaded.
    virtual struct Template LoadTemplate(std::string_view path) const = 0;
};

// A template: a tree of objects kept out of every scene and copied at run time.
struct Template {
    std::string path;
    ObjRef root;
    explicit operator bool() const { return static_cast<bool>(root); }
};

// An argument for a bound operation.
struct OpArg {
    enum Kind { None, Int, Float, Bool, Text } kind = None;
    int i = 0;
    float f = 0.f;
    bool b = false;
    std::string s;
};

struct OpInfo {
    std::string name;
    OpArg::Kind arg = OpArg::None;
    std::function<void(Component&, const OpArg&)> call;
};

struct FieldInfo {
    std::string name;
    std::function<void(Component&, const nlohmann::json&, const ReadContext&)> read;
    std::function<void(const Component&, Component&, const CloneMap&)> copy;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<Component*(GameObject&)> create;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    std::vector<std::type_index> bases;  // merged in on first lookup, once every type is registered
    bool finalized = false;
    const FieldInfo* FindField(std::string_view n) const;
    const OpInfo* FindOp(std::string_view n) const;
};

class Registry {
public:
    static const TypeInfo* Find(const std::type_info& type);
    static const TypeInfo* Find(std::string_view name);
    static TypeInfo& Add(std::string name, const std::type_info& type);
    // Registers the names of an enumeration, for authored enum fields and log texts.
    template <class E>
    static void Enum(std::vector<std::pair<std::string, E>> names);
    template <class E>
    static const std::vector<std::pair<std::string, int>>* EnumNames() {
        return EnumTable(typeid(E));
    }
    static const std::vector<std::pair<std::string, int>>* EnumTable(const std::type_info& type);
    static void AddEnumTable(const std::type_info& type, std::vector<std::pair<std::string, int>> names);
};

// The name of an enumerator as registered ("?" when unknown).
template <class E>
std::string EnumName(E value) {
    if (auto* t = Registry::EnumNames<E>())
        for (auto& [n, v] : *t)
            if (v == static_cast<int>(value)) return n;
    return std::to_string(static_cast<int>(value));
}

template <class E>
void Registry::Enum(std::vector<std::pair<std::string, E>> names) {
    std::vector<std::pair<std::string, int>> t;
    for (auto& [n, v] : names) t.push_back({n, static_cast<int>(v)});
    AddEnumTable(typeid(E), std::move(t));
}

// ---- authored value kinds --------------------------------------------------------------------------
// FieldTraits<T>::Read(value, json, ctx) parses (throws FieldError); Copy(src, dst, map) copies with
// references remapped into a copied tree. Specialised in SceneData.h for every supported kind.
template <class T, class = void>
struct FieldTraits;

// A plain record with fields of its own (an entry of an authored list, say): give it
//   static void Describe(RecordBuilder<R>& r) { r.Field("clip", &R::clip); ... }
template <class R>
class RecordBuilder {
public:
    struct Entry {
        std::string name;
        std::function<void(R&, const nlohmann::json&, const ReadContext&)> read;
        std::function<void(const R&, R&, const CloneMap&)> copy;
    };
    template <class V>
    RecordBuilder& Field(std::string name, V R::*member) {
        entries.push_back({std::move(name),
                           [member](R& r, const nlohmann::json& j, const ReadContext& c) {
                               FieldTraits<V>::Read(r.*member, j, c);
                           },
                           [member](const R& s, R& d, const CloneMap& m) {
                               FieldTraits<V>::Copy(s.*member, d.*member, m);
                           }});
        return *this;
    }
    std::vector<Entry> entries;
};

// Declares one component type's fields and operations.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : m_info(info) {}

    template <class V, class C>
    TypeBuilder& Field(std::string name, V C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        m_info.fields.push_back(
            {std::move(name),
             [member](Component& c, const nlohmann::json& j, const ReadContext& ctx) {
                 FieldTraits<V>::Read(static_cast<T&>(c).*member, j, ctx);
             },
             [member](const Component& s, Component& d, const CloneMap& m) {
                 FieldTraits<V>::Copy(static_cast<const T&>(s).*member, static_cast<T&>(d).*member, m);
             }});
        return *this;
    }

    // Operations bindable from scene data (button clicks, toggle changes, animation events).
    template <class C, class R>
    TypeBuilder& Op(std::string name, R (C::*fn)()) {
        m_info.ops.push_back({std::move(name), OpArg::None,
                              [fn](Component& c, const OpArg&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    template <class C, class R>
    TypeBuilder& Op(std::string name, R (C::*fn)(int)) {
        m_info.ops.push_back({std::move(name), OpArg::Int,
                              [fn](Component& c, const OpArg& a) { (static_cast<T&>(c).*fn)(a.i); }});
        return *this;
    }
    template <class C, class R>
    TypeBuilder& Op(std::string name, R (C::*fn)(float)) {
        m_info.ops.push_back({std::move(name), OpArg::Float,
                              [fn](Component& c, const OpArg& a) { (static_cast<T&>(c).*fn)(a.f); }});
        return *this;
    }
    template <class C, class R>
    TypeBuilder& Op(std::string name, R (C::*fn)(bool)) {
        m_info.ops.push_back({std::move(name), OpArg::Bool,
                              [fn](Component& c, const OpArg& a) { (static_cast<T&>(c).*fn)(a.b); }});
        return *this;
    }
    template <class C, class R>
    TypeBuilder& Op(std::string name, R (C::*fn)(const std::string&)) {
        m_info.ops.push_back({std::move(name), OpArg::Text,
                              [fn](Component& c, const OpArg& a) { (static_cast<T&>(c).*fn)(a.s); }});
        return *this;
    }
    // Fields and operations of a registered base class.
    template <class B>
    TypeBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        m_info.bases.push_back(typeid(B));
        return *this;
    }

private:
    TypeInfo& m_info;
};

template <class T, class F>
bool RegisterComponent(const char* name, F describe) {
    TypeInfo& info = Registry::Add(name, typeid(T));
    info.create = [](GameObject& o) -> Component* { return o.AddComponent<T>(); };
    TypeBuilder<T> b(info);
    describe(b);
    return true;
}

#define SG_CONCAT_INNER(a, b) a##b
#define SG_CONCAT(a, b) SG_CONCAT_INNER(a, b)
// Registers a component type at start-up under its own (unqualified) name.
#define SG_REGISTER_COMPONENT(Type, ...)                                            \
    static const bool SG_CONCAT(sg_registered_, __LINE__) [[maybe_unused]] = \
        ::Platform::RegisterComponent<Type>(#Type, __VA_ARGS__)
// The same under an explicit scene-data name (for namespaced or templated types).
#define SG_REGISTER_COMPONENT_AS(Type, Name, ...)                                   \
    static const bool SG_CONCAT(sg_registered_, __LINE__) [[maybe_unused]] = \
        ::Platform::RegisterComponent<Type>(Name, __VA_ARGS__)

// Engine-layer component types register through this one call (made by the engine's constructor),
// so that they are linked in even from a static library.
void RegisterEngineComponents();

}  // namespace Platform

// The authored value kinds (FieldTraits specialisations) come with the registry, so a component's
// registration needs only this header.
#include "platform/SceneData.h"
