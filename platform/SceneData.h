#pragma once
// Scene data: the build list, scene files and template files (JSON), and the kinds of authored value
// a component field can hold. A bad file is refused whole, with the file and either line and column
// (malformed JSON) or the object path, component and field.
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Math.h"
#include "platform/Registry.h"

namespace Platform {

class Engine;

struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A scene (or template) that would make more objects than one build may: passed up unwrapped, so
// the message names the file first read and the chain of templates that led there.
struct SceneLimitError : SceneError {
    using SceneError::SceneError;
};

// A colour ramp: colour keys at times from 0 to 1, evaluated by linear blending between keys.
struct Gradient {
    struct Key {
        float time = 0.f;
        Color color;
    };
    std::vector<Key> keys;
    Color Evaluate(float t) const;
};

// A list of calls made when a control fires: operations bound in scene data, plus listeners added
// in code. Bound calls go first, in authored order.
class Event {
public:
    struct Bound {
        Ref<Component> target;
        const OpInfo* op = nullptr;
        OpArg arg;
    };
    int AddListener(std::function<void()> fn);
    void RemoveListener(int id);
    void RemoveAllListeners();
    void Invoke() const;
    int ListenerCount() const { return static_cast<int>(m_listeners.size()); }

    std::vector<Bound> bound;

private:
    std::vector<std::pair<int, std::function<void()>>> m_listeners;
    int m_next = 0;
};

// ---- value kinds ----------------------------------------------------------------------------------

std::string JsonKind(const nlohmann::json& j);

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_same_v<T, std::string>>> {
    static void Read(T& v, const nlohmann::json& j, const ReadContext&) {
        if constexpr (std::is_same_v<T, bool>) {
            if (!j.is_boolean()) throw FieldError("expected true or false, found " + JsonKind(j));
        } else if constexpr (std::is_integral_v<T>) {
            if (!j.is_number_integer()) throw FieldError("expected a whole number, found " + JsonKind(j));
            // A value the field cannot hold would wrap silently into a different number.
            const bool fits = j.is_number_unsigned()
                                  ? j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max())
                                  : std::in_range<T>(j.get<int64_t>());
            if (!fits) throw FieldError(j.dump() + " is out of range");
        } else if constexpr (std::is_floating_point_v<T>) {
            if (!j.is_number()) throw FieldError("expected a number, found " + JsonKind(j));
            // Narrowing a double the field cannot hold is undefined, not infinity.
            if (!(std::abs(j.get<double>()) <= static_cast<double>(std::numeric_limits<T>::max())))
                throw FieldError(j.dump() + " is out of range");
        } else {
            if (!j.is_string()) throw FieldError("expected a text, found " + JsonKind(j));
        }
        v = j.get<T>();
    }
    static void Copy(const T& s, T& d, const CloneMap&) { d = s; }
};

template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void Read(E& v, const nlohmann::json& j, const ReadContext&) {
        const auto* names = Registry::EnumNames<E>();
        if (!names) throw FieldError("enumeration has no registered names");
        if (!j.is_string()) throw FieldError("expected an enumerator name, found " + JsonKind(j));
        const std::string s = j.get<std::string>();
        for (auto& [n, val] : *names)
            if (n == s) {
                v = static_cast<E>(val);
                return;
            }
        std::string all;
        for (auto& [n, val] : *names) all += (all.empty() ? "" : ", ") + n;
        throw FieldError("unknown enumerator '" + s + "' (one of: " + all + ")");
    }
    static void Copy(const E& s, E& d, const CloneMap&) { d = s; }
};

template <>
struct FieldTraits<Vec2> {
    static void Read(Vec2& v, const nlohmann::json& j, const ReadContext&);
    static void Copy(const Vec2& s, Vec2& d, const CloneMap&) { d = s; }
};
template <>
struct FieldTraits<Vec3> {
    static void Read(Vec3& v, const nlohmann::json& j, const ReadContext&);
    static void Copy(const Vec3& s, Vec3& d, const CloneMap&) { d = s; }
};
template <>
struct FieldTraits<Color> {
    static void Read(Color& v, const nlohmann::json& j, const ReadContext&);
    static void Copy(const Color& s, Color& d, const CloneMap&) { d = s; }
};
template <>
struct FieldTraits<Gradient> {
    static void Read(Gradient& v, const nlohmann::json& j, const ReadContext&);
    static void Copy(const Gradient& s, Gradient& d, const CloneMap&) { d = s; }
};
template <>
struct FieldTraits<ObjRef> {
    static void Read(ObjRef& v, const nlohmann::json& j, const ReadContext& c);
    static void Copy(const ObjRef& s, ObjRef& d, const CloneMap& m) { d = ObjRef::FromId(m.MapObject(s.GetId())); }
};
template <>
struct FieldTraits<Template> {
    static void Read(Template& v, const nlohmann::json& j, const ReadContext& c);
    static void Copy(const Template& s, Template& d, const CloneMap&) { d = s; }
};
template <>
struct FieldTraits<Event> {
    static void Read(Event& v, const nlohmann::json& j, const ReadContext& c);
    static void Copy(const Event& s, Event& d, const CloneMap& m);
};

// The component of type T on the object at a path (the first such component).
GameObject* ResolveRefObject(const nlohmann::json& j, const ReadContext& c);

template <class T>
struct FieldTraits<Ref<T>> {
    static void Read(Ref<T>& v, const nlohmann::json& j, const ReadContext& c) {
        GameObject* o = ResolveRefObject(j, c);
        if (!o) {
            v = nullptr;
            return;
        }
        T* comp = o->GetComponent<T>();
        if (!comp) throw FieldError("object '" + j.get<std::string>() + "' has no component of the field's type");
        v = comp;
    }
    static void Copy(const Ref<T>& s, Ref<T>& d, const CloneMap& m) { d = Ref<T>::FromId(m.MapComponent(s.GetId())); }
};

template <class T>
struct FieldTraits<std::vector<T>> {
    static void Read(std::vector<T>& v, const nlohmann::json& j, const ReadContext& c) {
        if (!j.is_array()) throw FieldError("expected a list, found " + JsonKind(j));
        std::vector<T> out(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            try {
                FieldTraits<T>::Read(out[i], j[i], c);
            } catch (const FieldError& e) {
                throw FieldError("[" + std::to_string(i) + "]: " + e.what());
            }
        }
        v = std::move(out);
    }
    static void Copy(const std::vector<T>& s, std::vector<T>& d, const CloneMap& m) {
        d.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) FieldTraits<T>::Copy(s[i], d[i], m);
    }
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
    static void Read(R& v, const nlohmann::json& j, const ReadContext& c) {
        if (!j.is_object()) throw FieldError("expected an object, found " + JsonKind(j));
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool found = false;
            for (auto& e : Table().entries) {
                if (e.name != it.key()) continue;
                found = true;
                try {
                    e.read(v, it.value(), c);
                } catch (const FieldError& err) {
                    throw FieldError("." + it.key() + ": " + err.what());
                }
            }
            if (!found) throw FieldError("unknown field '" + it.key() + "'");
        }
    }
    static void Copy(const R& s, R& d, const CloneMap& m) {
        for (auto& e : Table().entries) e.copy(s, d, m);
    }
};

// ---- the library ------------------------------------------------------------------------------------

// The build list and the scene and template files of an assets folder (or of in-memory files, for
// tests). Templates are built once into the engine's template store and copied from there.
class SceneLibrary {
public:
    // Reads scenes/build.json under `assetsDir`; throws SceneError naming the file.
    static std::shared_ptr<SceneLibrary> Open(const std::filesystem::path& assetsDir);
    // The same over files given as text (paths relative to the assets folder).
    static std::shared_ptr<SceneLibrary> FromFiles(std::map<std::string, std::string> files);

    int SceneCount() const { return static_cast<int>(m_scenes.size()); }
    std::string SceneName(int index) const;
    int IndexOf(std::string_view name) const;
    const std::filesystem::path& AssetsDir() const { return m_dir; }

    // Builds scene `index` as not-yet-live objects in `sceneSlot`; throws SceneError.
    void BuildScene(int index, Engine& engine, int sceneSlot);
    // Builds objects from one scene file's text into `sceneSlot` (for tests and tools).
    void BuildSceneText(const std::string& fileName, const std::string& text, Engine& engine, int sceneSlot);
    // A template by path relative to the assets folder; throws SceneError.
    Template LoadTemplate(const std::string& path, Engine& engine);
    // Checks every scene of the build list without building it, and throws SceneError on the first
    // bad one: missing or malformed files, the shape of each object entry, component types, field
    // names, placed templates, the bound on what a build makes. Field values are read when a scene
    // is built. About 10 ms for the shipped game (mostly parsing): the executable runs it at start-up.
    void CheckAll();
    // Builds every scene once and throws on the first bad one (a full check, for tests and tools).
    void ValidateAll(Engine& engine);

    // The most objects and components one build (a scene, or a template loaded on its own) may
    // make: its own, its copies of placed templates and the templates it is the first to build.
    // Templates placing templates multiply; this bounds what a small folder can cost.
    static constexpr long kMaxObjects = 100000;
    // This library's bound, kMaxObjects unless raised (the benchmarks' crowds of thousands).
    long MaxObjects() const { return m_maxObjects; }
    void MaxObjects(long n) { m_maxObjects = n; }
    // Counts `count` objects or components about to be made by the build under way at `objectPath`
    // of `file` (placing `placing`, when a template); throws SceneLimitError past kMaxObjects.
    void Spend(long count, const std::string& file, const std::string& objectPath, const std::string& placing = {});
    // The objects and components a copy of a built template makes.
    long TemplateWeight(const std::string& path) const;

    // Reads a file of the library as text; throws SceneError when missing.
    std::string ReadText(const std::string& path) const;
    bool Exists(const std::string& path) const;
    // A path of the library as messages show it (under the assets folder, when on disk).
    std::string ShownPath(const std::string& path) const;

private:
    void ReadBuildList(const std::string& shown);

    std::filesystem::path m_dir;
    std::optional<std::map<std::string, std::string>> m_memory;
    std::vector<std::string> m_scenes;
    struct BuiltTemplate {
        Template t;
        long weight = 0;
    };
    // Marks a build under way; the outermost one starts the count of what it makes.
    struct BuildScope {
        BuildScope(SceneLibrary& lib, const std::string& shown);
        ~BuildScope();
        SceneLibrary& lib;
    };
    std::map<std::string, BuiltTemplate> m_templates;
    int m_builds = 0;
    long m_made = 0;
    long m_maxObjects = kMaxObjects;
    std::string m_outerFile;
    Engine* m_templateOwner = nullptr;
    // Template files being built right now: one that places itself (directly or through others)
    // is refused instead of recursing without end.
    std::vector<std::string> m_building;
};

// Parses JSON text, turning a syntax error into "file:line:column: malformed JSON: ...".
nlohmann::json ParseJson(const std::string& text, const std::string& fileName);

}  // namespace Platform
