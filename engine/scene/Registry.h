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
//
// A field holds one of a closed set of value kinds (below). Reading an authored value is the scene
// loader's (SceneData.cpp): this header and the components that include it never see the file
// format, only the opaque `FieldValue` they pass on to the loader's readers.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/FunctionRef.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

namespace Platform {

class SceneLibrary;

// One authored value of a scene or template file as the loader hands it to a field. Only the
// scene loader sees inside; fields pass it on to the readers below.
class FieldValue;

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
    std::function<void(Component&, const FieldValue&, const ReadContext&)> read;
    std::function<void(const Component&, Component&, const CloneMap&)> copy;
    // Required references only: whether the field names something once the file is read.
    std::function<bool(const Component&)> isSet;
    // Bounded numbers only (TypeBuilder::Within): why a value is refused, or empty when it is
    // within; the check of every scene at start-up asks it before any scene is built.
    std::function<std::string(double)> outOfRange;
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
    // Completes every registered type now (a type is otherwise completed when first found), so
    // that readers on other threads (the start-up's scene check) only read the registry. Call it
    // after the types are registered and before any such reader starts.
    static void FinalizeAll();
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
// FieldTraits<T>::Read(value, authored, ctx) reads (throws FieldError); Copy(src, dst, map) copies with
// references remapped into a copied tree. The kinds: bool, whole numbers, floating-point numbers, text,
// registered enumerations, Vec2, Vec3, Color, Gradient, object references, component references
// (Ref<T>), templates, lists of a kind, described records (below), and the engine's own asset and
// event kinds declared beside their types (Sprite, AudioClipPtr, AnimatorControllerRef, Event,
// BoolEvent). The templates among them only adapt the type and call the loader's readers.
template <class T, class = void>
struct FieldTraits;

// The loader's readers of the authored value kinds (SceneData.cpp). Each throws FieldError with the
// message the loader completes with file, object, component and field.
namespace FieldRead {
void Bool(bool& v, const FieldValue& j);
// A whole number within [min, max], as the bits of a 64-bit two's complement.
uint64_t Integer(const FieldValue& j, int64_t min, uint64_t max);
float Float(const FieldValue& j);
double Double(const FieldValue& j);
void Text(std::string& v, const FieldValue& j);
// The value of an enumerator named by the authored text, among the registered names of `type`.
int Enum(const FieldValue& j, const std::type_info& type);
// The object an authored reference names (a path text, or null: none).
GameObject* ObjectRef(const FieldValue& j, const ReadContext& c);
// A component reference: `find` picks the component of the named object, and answers whether it had
// one. Whether the reference is set (false: authored null).
bool ComponentRef(const FieldValue& j, const ReadContext& c, FunctionRef<bool(GameObject&)> find);
// A list: `resize` gets the count, then `item` each entry (errors prefixed with the entry's index).
void List(const FieldValue& j, FunctionRef<void(size_t)> resize, FunctionRef<void(size_t, const FieldValue&)> item);
// A record: `field` gets each authored key and value and answers whether the record has the field
// (errors prefixed with the key).
void Record(const FieldValue& j, FunctionRef<bool(std::string_view, const FieldValue&)> field);
// An asset path text, or null (false); `expected` names the kind in the message for anything else
// ("a sprite path text or null").
bool AssetPath(std::string& path, const FieldValue& j, const char* expected);
}  // namespace FieldRead

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_same_v<T, std::string>>> {
    static void Read(T& v, const FieldValue& j, const ReadContext&) {
        if constexpr (std::is_same_v<T, bool>) {
            FieldRead::Bool(v, j);
        } else if constexpr (std::is_integral_v<T>) {
            const uint64_t bits = FieldRead::Integer(j, static_cast<int64_t>(std::numeric_limits<T>::min()),
                                                     static_cast<uint64_t>(std::numeric_limits<T>::max()));
            if constexpr (std::is_signed_v<T>) v = static_cast<T>(static_cast<int64_t>(bits));
            else v = static_cast<T>(bits);
        } else if constexpr (std::is_same_v<T, float>) {
            v = FieldRead::Float(j);
        } else if constexpr (std::is_floating_point_v<T>) {
            static_assert(std::is_same_v<T, double>, "authored floating-point fields are float or double");
            v = FieldRead::Double(j);
        } else {
            FieldRead::Text(v, j);
        }
    }
    static void Copy(const T& s, T& d, const CloneMap&) { d = s; }
};

template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void Read(E& v, const FieldValue& j, const ReadContext&) { v = static_cast<E>(FieldRead::Enum(j, typeid(E))); }
    static void Copy(const E& s, E& d, const CloneMap&) { d = s; }
};

// Kinds copied as they are, read by the loader.
template <class T>
struct PlainFieldTraits {
    static void Read(T& v, const FieldValue& j, const ReadContext& c);
    static void Copy(const T& s, T& d, const CloneMap&) { d = s; }
};
template <>
void PlainFieldTraits<Vec2>::Read(Vec2&, const FieldValue&, const ReadContext&);
template <>
void PlainFieldTraits<Vec3>::Read(Vec3&, const FieldValue&, const ReadContext&);
template <>
void PlainFieldTraits<Color>::Read(Color&, const FieldValue&, const ReadContext&);
template <>
void PlainFieldTraits<Gradient>::Read(Gradient&, const FieldValue&, const ReadContext&);
template <>
void PlainFieldTraits<Template>::Read(Template&, const FieldValue&, const ReadContext&);
template <>
struct FieldTraits<Vec2> : PlainFieldTraits<Vec2> {};
template <>
struct FieldTraits<Vec3> : PlainFieldTraits<Vec3> {};
template <>
struct FieldTraits<Color> : PlainFieldTraits<Color> {};
template <>
struct FieldTraits<Gradient> : PlainFieldTraits<Gradient> {};
template <>
struct FieldTraits<Template> : PlainFieldTraits<Template> {};

template <>
struct FieldTraits<ObjRef> {
    static void Read(ObjRef& v, const FieldValue& j, const ReadContext& c) { v = FieldRead::ObjectRef(j, c); }
    static void Copy(const ObjRef& s, ObjRef& d, const CloneMap& m) { d = ObjRef::FromId(m.MapObject(s.GetId())); }
};

// The component of type T on the object at a path (the first such component).
template <class T>
struct FieldTraits<Ref<T>> {
    static void Read(Ref<T>& v, const FieldValue& j, const ReadContext& c) {
        T* found = nullptr;
        FieldRead::ComponentRef(j, c, [&found](GameObject& o) { return (found = o.GetComponent<T>()) != nullptr; });
        v = found;
    }
    static void Copy(const Ref<T>& s, Ref<T>& d, const CloneMap& m) { d = Ref<T>::FromId(m.MapComponent(s.GetId())); }
};

template <class T>
struct FieldTraits<std::vector<T>> {
    static void Read(std::vector<T>& v, const FieldValue& j, const ReadContext& c) {
        std::vector<T> out;
        FieldRead::List(
            j, [&out](size_t n) { out.resize(n); },
            [&out, &c](size_t i, const FieldValue& e) { FieldTraits<T>::Read(out[i], e, c); });
        v = std::move(out);
    }
    static void Copy(const std::vector<T>& s, std::vector<T>& d, const CloneMap& m) {
        d.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) FieldTraits<T>::Copy(s[i], d[i], m);
    }
};

// A plain record with fields of its own (an entry of an authored list, say): give it
//   static void Describe(RecordBuilder<R>& r) { r.Field("clip", &R::clip); ... }
template <class R>
class RecordBuilder {
public:
    struct Entry {
        std::string name;
        std::function<void(R&, const FieldValue&, const ReadContext&)> read;
        std::function<void(const R&, R&, const CloneMap&)> copy;
    };
    template <class V>
    RecordBuilder& Field(std::string name, V R::*member) {
        entries.push_back({std::move(name),
                           [member](R& r, const FieldValue& j, const ReadContext& c) {
                               FieldTraits<V>::Read(r.*member, j, c);
                           },
                           [member](const R& s, R& d, const CloneMap& m) {
                               FieldTraits<V>::Copy(s.*member, d.*member, m);
                           }});
        return *this;
    }
    std::vector<Entry> entries;
};

template <class R>
concept DescribedRecord = requires(RecordBuilder<R>& b) { R::Describe(b); };

template <DescribedRecord R>
struct FieldTraits<R> {
    static const RecordBuilder<R>& Table() {
        static const RecordBuilder<R> t = [] {
            RecordBuilder<R> b;
            R::Describe(b);
            return b;
        }();
        return t;
    }
    static void Read(R& v, const FieldValue& j, const ReadContext& c) {
        FieldRead::Record(j, [&v, &c](std::string_view key, const FieldValue& value) {
            bool found = false;
            for (auto& e : Table().entries) {
                if (e.name != key) continue;
                found = true;
                e.read(v, value, c);
            }
            return found;
        });
    }
    static void Copy(const R& s, R& d, const CloneMap& m) {
        for (auto& e : Table().entries) e.copy(s, d, m);
    }
};

// A number as a message shows it: shortest form that reads back ("1e-10", "0.01", "2147483647").
std::string FormatNumber(double v);

// The reference kinds a field may require to be set.
template <class V>
inline constexpr bool IsReferenceField = std::is_same_v<V, ObjRef> || std::is_same_v<V, Template>;
template <class U>
inline constexpr bool IsReferenceField<Ref<U>> = true;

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
             [member](Component& c, const FieldValue& j, const ReadContext& ctx) {
                 FieldTraits<V>::Read(static_cast<T&>(c).*member, j, ctx);
             },
             [member](const Component& s, Component& d, const CloneMap& m) {
                 FieldTraits<V>::Copy(static_cast<const T&>(s).*member, static_cast<T&>(d).*member, m);
             },
             {},
             {}});
        return *this;
    }

    // A reference the component cannot work without (an object, a component or a template): the
    // loader refuses a scene or template file that leaves it unset (not authored, or null), naming
    // the file, the object, the component and the field. Code that adds the component itself
    // sets it before use.
    template <class V, class C>
    TypeBuilder& Required(std::string name, V C::*member) {
        static_assert(IsReferenceField<V>, "only object, component and template references can be required");
        Field(std::move(name), member);
        m_info.fields.back().isSet = [member](const Component& c) {
            return static_cast<bool>(static_cast<const T&>(c).*member);
        };
        return *this;
    }

    // A number the component is only sound with inside [lo, hi] (a duration, a rate, a count that
    // sizes work or memory); `orZero` also lets 0 through (a duration of nothing). The loader
    // refuses a file with a value outside, naming the file, the object, the component and the field.
    template <class V, class C>
    TypeBuilder& Within(std::string name, V C::*member, V lo, V hi, bool orZero = false) {
        static_assert(std::is_arithmetic_v<V>);
        Field(std::move(name), member);
        FieldInfo& field = m_info.fields.back();
        field.outOfRange = [lo, hi, orZero](double v) -> std::string {
            if ((orZero && v == 0.0) || (v >= static_cast<double>(lo) && v <= static_cast<double>(hi))) return {};
            return FormatNumber(v) + " is out of range (" + (orZero ? "0, or " : "") + "from " +
                   FormatNumber(static_cast<double>(lo)) + " to " + FormatNumber(static_cast<double>(hi)) + ")";
        };
        field.read = [read = std::move(field.read), check = field.outOfRange, member](
                         Component& c, const FieldValue& j, const ReadContext& ctx) {
            read(c, j, ctx);
            if (std::string why = check(static_cast<double>(static_cast<T&>(c).*member)); !why.empty())
                throw FieldError(why);
        };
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

