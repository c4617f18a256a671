/*
 * Turns JSON scene and template text into engine objects, and checks the same files without
 * building them. A build goes through Document in passes: objects and components are created while
 * their field JSON is queued, "set" overrides are queued behind it, the fields are read, then
 * required references are checked. This order lets a field refer to an object that stands later in
 * the file. Field readers throw FieldError without knowing where they are; callers prefix an
 * index, key or object path until it leaves as a SceneError. SceneLibrary supplies the text from
 * disk or memory, caches template prototypes for one engine, and holds the object budget that
 * nested builds share.
 */
#include "engine/scene/SceneData.h"

#include "engine/scene/Json.h"
#include "engine/ui/Event.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/internal/ObjectStore.h"

namespace Platform {

using nlohmann::json;

// ---- value kinds ---------------------------------------------------------------------------------

std::string JsonKind(const json& j) {
    // The phrases read as the end of "expected ..., found "; signed and unsigned integers share
    // one because they differ just in how the parser stored them.
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "a whole number";
        case json::value_t::number_float: return "a number";
        case json::value_t::string: return "a text";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        default: return "an unsupported value";
    }
}

namespace {
// A number as a float; one beyond a float's range is refused (narrowing it would be undefined).
float Float(const json& e, const char* what) {
    // Written as a negated <= so that a NaN, which fails every comparison, is refused together
    // with values that are too large.
    if (!(std::abs(e.get<double>()) <= static_cast<double>(std::numeric_limits<float>::max())))
        throw FieldError(std::string("expected ") + what + " of numbers in range");
    return static_cast<float>(e.get<double>());
}

// Both counts are inclusive: 3 and 4 accept a colour with or without alpha. The result holds at
// least minCount numbers, which is what lets callers index it without a check of their own. `what`
// is the phrase placed in the error text.
std::vector<float> Numbers(const json& j, size_t minCount, size_t maxCount, const char* what) {
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount)
        throw FieldError(std::string("expected ") + what + ", found " + JsonKind(j));
    std::vector<float> out;
    for (auto& e : j) {
        // Whole numbers pass as well, so [1, 0, 0] is as good as [1.0, 0.0, 0.0].
        if (!e.is_number()) throw FieldError(std::string("expected ") + what + " of numbers");
        out.push_back(Float(e, what));
    }
    return out;
}

// Takes a hex text or a list. Hex pairs are scaled from 0..255 to 0..1, while list components are
// kept as written and may lie outside 0..1. A missing alpha becomes 1.
Color ParseColor(const json& j) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        // Seven characters are '#' and three pairs, nine add the alpha pair. Because the digits
        // are checked here, std::stoi below cannot fail with an exception of its own.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
            s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            // The pairs start at offsets 1, 3, 5 and 7: "#ff8000" gives 255, 128 and 0, so about
            // (1, 0.502, 0, 1).
            auto byte = [&](size_t at) { return std::stoi(s.substr(at, 2), nullptr, 16) / 255.f; };
            return {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.f};
        }
        throw FieldError("expected a colour \"#rrggbb\" or \"#rrggbbaa\", found \"" + s + "\"");
    }
    auto n = Numbers(j, 3, 4, "a colour [r, g, b] or [r, g, b, a]");
    return {n[0], n[1], n[2], n.size() == 4 ? n[3] : 1.f};
}

// A floating-point number the type T can hold.
template <class T>
T Floating(const json& j) {
    // Integers are accepted too. With T = double the range test below can refuse just an infinity
    // or a NaN, since every finite double fits.
    if (!j.is_number()) throw FieldError("expected a number, found " + JsonKind(j));
    // Narrowing a double the field cannot hold is undefined, not infinity.
    if (!(std::abs(j.get<double>()) <= static_cast<double>(std::numeric_limits<T>::max())))
        throw FieldError(j.dump() + " is out of range");
    return j.get<T>();
}

// The bound calls of an event. With `passValue`, a call to a bool operation authored without "arg"
// takes the event's value (its entry is true) instead of an authored argument.
void ReadBoundCalls(std::vector<Event::Bound>& out, std::vector<bool>* passValue, const json& j, const ReadContext& c) {
    if (!j.is_array()) throw FieldError("expected a list of bound calls, found " + JsonKind(j));
    // Both results are collected in locals and moved out at the end, so an error in a late entry
    // leaves the caller's lists as they were.
    std::vector<Event::Bound> calls;
    std::vector<bool> pass;
    for (size_t i = 0; i < j.size(); ++i) {
        const json& b = j[i];
        const std::string at = "[" + std::to_string(i) + "]: ";
        bool takesValue = false;
        // This is a tentative lookup: a malformed entry, an unknown type or an unknown operation
        // just leaves takesValue false, and the checks further down then report the error. An
        // "arg" written for a bool operation, even false, turns the pass-through off. With a null
        // passValue, as for a plain Event, a bool operation must be given its "arg".
        if (passValue && b.is_object() && !b.contains("arg") && b.contains("component") && b.contains("op") &&
            b["component"].is_string() && b["op"].is_string())
            if (const TypeInfo* t = Registry::Find(b["component"].get<std::string>()))
                if (const OpInfo* op = t->FindOp(b["op"].get<std::string>()); op && op->arg == OpArg::Bool)
                    takesValue = true;
        // One entry per call, pushed on every turn of the loop, so pass[i] belongs to calls[i].
        pass.push_back(takesValue);
        if (!b.is_object() || !b.contains("target") || !b.contains("component") || !b.contains("op"))
            throw FieldError(at + "a bound call needs \"target\", \"component\" and \"op\"");
        // A misspelt key is an error, not ignored; otherwise "agr" for "arg" could quietly change
        // what a bool call does.
        for (auto it = b.begin(); it != b.end(); ++it)
            if (it.key() != "target" && it.key() != "component" && it.key() != "op" && it.key() != "arg")
                throw FieldError(at + "unknown key '" + it.key() + "'");
        // ObjectRef throws by itself for a path that resolves to nothing, so the null tested next
        // comes from an authored null.
        GameObject* target = FieldRead::ObjectRef(FieldValue(b["target"]), c);
        if (!target) throw FieldError(at + "a bound call needs a target");
        if (!b["component"].is_string()) throw FieldError(at + "\"component\" must be a text");
        if (!b["op"].is_string()) throw FieldError(at + "\"op\" must be a text");
        const std::string typeName = b["component"].get<std::string>();
        const TypeInfo* type = Registry::Find(typeName);
        if (!type) throw FieldError(at + "unknown component type '" + typeName + "'");
        // The pointer is borrowed from the target's own component list. The loop has no break, so
        // of two components with this type name the later one is bound.
        Component* comp = nullptr;
        for (auto& cp : target->Components())
            if (cp->TypeName() == typeName) comp = cp.get();
        // Reading "target" as a text cannot fail here: ObjectRef refused everything but null and
        // texts, and null was refused above.
        if (!comp) throw FieldError(at + "'" + b["target"].get<std::string>() + "' has no " + typeName);
        const std::string opName = b["op"].get<std::string>();
        const OpInfo* op = type->FindOp(opName);
        if (!op) throw FieldError(at + typeName + " has no bindable operation '" + opName + "'");
        Event::Bound bound;
        bound.target = comp;
        bound.op = op;
        // The kind is set even when the event's value will be passed; in that case the authored
        // argument keeps its default value.
        bound.arg.kind = op->arg;
        const bool hasArg = b.contains("arg");
        if (op->arg == OpArg::None && hasArg) throw FieldError(at + opName + " takes no argument");
        if (op->arg != OpArg::None && !takesValue) {
            if (!hasArg) throw FieldError(at + opName + " needs an argument");
            const json& a = b["arg"];
            bool ok = true;
            switch (op->arg) {
                case OpArg::Int:
                    // The parser stores non-negative integers as unsigned, so each storage form is
                    // compared in its own type. 3000000000 is refused instead of wrapping to a
                    // negative int, and 2.0 is refused because it is stored as floating point.
                    ok = a.is_number_integer() &&
                         (a.is_number_unsigned() ? a.get<uint64_t>() <= static_cast<uint64_t>(INT_MAX)
                                                 : std::in_range<int>(a.get<int64_t>()));
                    if (ok) bound.arg.i = a.get<int>();
                    break;
                case OpArg::Float:
                    // Unlike Int, whole numbers are welcome here: 2 and 2.0 both give 2.
                    ok = a.is_number() && std::abs(a.get<double>()) <= static_cast<double>(FLT_MAX);
                    if (ok) bound.arg.f = a.get<float>();
                    break;
                case OpArg::Bool: ok = a.is_boolean(); if (ok) bound.arg.b = a.get<bool>(); break;
                case OpArg::Text: ok = a.is_string(); if (ok) bound.arg.s = a.get<std::string>(); break;
                default: break;
            }
            if (!ok) throw FieldError(at + "wrong argument type for " + opName + ": " + JsonKind(a));
        }
        calls.push_back(std::move(bound));
    }
    // Replaces the earlier calls instead of adding to them, and swaps both lists together so their
    // indices keep matching.
    out = std::move(calls);
    if (passValue) *passValue = std::move(pass);
}
}  // namespace

// Strict on purpose of type: 0, 1 and "true" are refused, and v keeps its value when this throws.
void FieldRead::Bool(bool& v, const FieldValue& value) {
    const json& j = value.json;
    if (!j.is_boolean()) throw FieldError("expected true or false, found " + JsonKind(j));
    v = j.get<bool>();
}

// One return type serves signed and unsigned fields: a negative number comes back in two's
// complement, -1 as 2^64 - 1, and converting it to a signed type restores it. For a range of -128
// to 127, 200 fails against max and -129 against min. A negative value is never compared with max,
// since the cast to unsigned would make it look huge. A value stored as unsigned is tested against
// max alone.
uint64_t FieldRead::Integer(const FieldValue& value, int64_t min, uint64_t max) {
    const json& j = value.json;
    if (!j.is_number_integer()) throw FieldError("expected a whole number, found " + JsonKind(j));
    // A value the field cannot hold would wrap silently into a different number.
    const bool fits = j.is_number_unsigned()
                          ? j.get<uint64_t>() <= max
                          : j.get<int64_t>() >= min && (j.get<int64_t>() < 0 || static_cast<uint64_t>(j.get<int64_t>()) <= max);
    if (!fits) throw FieldError(j.dump() + " is out of range");
    return j.is_number_unsigned() ? j.get<uint64_t>() : static_cast<uint64_t>(j.get<int64_t>());
}

float FieldRead::Float(const FieldValue& value) { return Floating<float>(value.json); }
double FieldRead::Double(const FieldValue& value) { return Floating<double>(value.json); }

void FieldRead::Text(std::string& v, const FieldValue& value) {
    const json& j = value.json;
    if (!j.is_string()) throw FieldError("expected a text, found " + JsonKind(j));
    v = j.get<std::string>();
}

// Looks the text up in the name table registered for the C++ enum type and returns the matching
// number. The match is exact, including case, and numbers are not accepted in place of names.
int FieldRead::Enum(const FieldValue& value, const std::type_info& type) {
    const json& j = value.json;
    const auto* names = Registry::EnumTable(type);
    if (!names) throw FieldError("enumeration has no registered names");
    if (!j.is_string()) throw FieldError("expected an enumerator name, found " + JsonKind(j));
    const std::string s = j.get<std::string>();
    for (auto& [n, val] : *names)
        if (n == s) return val;
    // Reached when no name matched: joins the whole table as "A, B, C" so the error shows the
    // author what could have been written.
    std::string all;
    for (auto& [n, val] : *names) all += (all.empty() ? "" : ", ") + n;
    throw FieldError("unknown enumerator '" + s + "' (one of: " + all + ")");
}

// Null in the JSON means "no object" and gives nullptr, but a path that resolves to nothing
// throws, so a typo cannot pass for an empty reference. Document resolves an empty text to
// nothing, which makes "" an error as well.
GameObject* FieldRead::ObjectRef(const FieldValue& value, const ReadContext& c) {
    const json& j = value.json;
    if (j.is_null()) return nullptr;
    if (!j.is_string()) throw FieldError("expected a reference (an object path text or null), found " + JsonKind(j));
    const std::string path = j.get<std::string>();
    GameObject* o = c.ResolvePath(path);
    if (!o) throw FieldError("reference to '" + path + "' names no object in this file");
    return o;
}

// Returns false for an authored null without calling `find`, so clearing the field is left to the
// caller. Otherwise `find` gets the object and answers whether it has a fitting component; a false
// answer becomes an error, never a false return.
bool FieldRead::ComponentRef(const FieldValue& value, const ReadContext& c, FunctionRef<bool(GameObject&)> find) {
    GameObject* o = ObjectRef(value, c);
    if (!o) return false;
    if (!find(*o)) throw FieldError("object '" + value.json.get<std::string>() + "' has no component of the field's type");
    return true;
}

// `resize` runs once with the final count before the first item, so `item` can write into an
// existing slot i. An error part way leaves a list of the new size with just its first items read.
void FieldRead::List(const FieldValue& value, FunctionRef<void(size_t)> resize,
                     FunctionRef<void(size_t, const FieldValue&)> item) {
    const json& j = value.json;
    if (!j.is_array()) throw FieldError("expected a list, found " + JsonKind(j));
    resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        try {
            item(i, FieldValue(j[i]));
        } catch (const FieldError& e) {
            // Prefixes stack up as the error travels outwards: a bad number in the first element
            // of the third list reads "[2]: [0]: expected a number, ...".
            throw FieldError("[" + std::to_string(i) + "]: " + e.what());
        }
    }
}

// Hands each key to `field`, which returns false for a name it does not know. Keys missing from
// the JSON are not visited, so those members keep the values they had.
void FieldRead::Record(const FieldValue& value, FunctionRef<bool(std::string_view, const FieldValue&)> field) {
    const json& j = value.json;
    if (!j.is_object()) throw FieldError("expected an object, found " + JsonKind(j));
    // nlohmann::json keeps object keys sorted, so members are read in key order, not in the order
    // they were written.
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool found = false;
        try {
            found = field(it.key(), FieldValue(it.value()));
        } catch (const FieldError& err) {
            throw FieldError("." + it.key() + ": " + err.what());
        }
        if (!found) throw FieldError("unknown field '" + it.key() + "'");
    }
}

// Returns false for null and leaves `path` untouched, so the caller decides what "no asset" means.
// Whether the file exists is not looked at here.
bool FieldRead::AssetPath(std::string& path, const FieldValue& value, const char* expected) {
    const json& j = value.json;
    if (j.is_null()) return false;
    if (!j.is_string()) throw FieldError(std::string("expected ") + expected + ", found " + JsonKind(j));
    path = j.get<std::string>();
    return true;
}

template <>
void PlainFieldTraits<Vec2>::Read(Vec2& v, const FieldValue& j, const ReadContext&) {
    auto n = Numbers(j.json, 2, 2, "a 2-vector [x, y]");
    v = {n[0], n[1]};
}

template <>
void PlainFieldTraits<Vec3>::Read(Vec3& v, const FieldValue& j, const ReadContext&) {
    auto n = Numbers(j.json, 3, 3, "a 3-vector [x, y, z]");
    v = {n[0], n[1], n[2]};
}

template <>
void PlainFieldTraits<Color>::Read(Color& v, const FieldValue& j, const ReadContext&) { v = ParseColor(j.json); }

template <>
void PlainFieldTraits<Gradient>::Read(Gradient& v, const FieldValue& value, const ReadContext&) {
    const json& j = value.json;
    // An empty list is refused, so a gradient read here has at least one key.
    if (!j.is_array() || j.empty()) throw FieldError("expected a list of {\"time\", \"color\"} keys");
    Gradient g;
    for (auto& k : j) {
        if (!k.is_object() || !k.contains("time") || !k.contains("color") || !k["time"].is_number())
            throw FieldError("a gradient key needs a \"time\" number and a \"color\"");
        g.keys.push_back({Float(k["time"], "a gradient key time"), ParseColor(k["color"])});
    }
    // Authors may list the keys in any order. The stable sort keeps keys with equal times as
    // written, so red at 0.5 followed by blue at 0.5 stays in that order.
    std::stable_sort(g.keys.begin(), g.keys.end(), [](auto& a, auto& b) { return a.time < b.time; });
    v = std::move(g);
}

template <>
void PlainFieldTraits<Template>::Read(Template& v, const FieldValue& value, const ReadContext& c) {
    const json& j = value.json;
    if (j.is_null()) {
        v = {};
        return;
    }
    if (!j.is_string()) throw FieldError("expected a template path text, found " + JsonKind(j));
    // Loading happens while the fields are being read, so a template named in a field gets its
    // prototype built even if no object entry places it.
    v = c.LoadTemplate(j.get<std::string>());
}

void FieldTraits<Event>::Read(Event& v, const FieldValue& j, const ReadContext& c) {
    // The null means there is no event value to pass on: a bound operation that takes an argument
    // must have one written.
    ReadBoundCalls(v.bound, nullptr, j.json, c);
}

void FieldTraits<BoolEvent>::Read(BoolEvent& v, const FieldValue& j, const ReadContext& c) {
    // passValue is filled in step with bound, one entry per call.
    ReadBoundCalls(v.bound, &v.passValue, j.json, c);
}

// ---- JSON --------------------------------------------------------------------------------------

namespace {
// The DOM builder of json::parse, keeping where an error was found: a number too large for a double
// ("1e400") is reported as an out-of-range exception that carries no position of its own.
struct PositionedDomParser : nlohmann::detail::json_sax_dom_parser<json> {
    using json_sax_dom_parser::json_sax_dom_parser;
    // Hides the base method instead of overriding it: the parser calls the handler through its
    // static type, so nothing needs to be virtual. The position is stored first because the base
    // call throws.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
        byte = position;
        return json_sax_dom_parser::parse_error(position, token, ex);
    }
    // Counts from 1, so byte - 1 characters come before the error; 0 means that no position was
    // reported.
    std::size_t byte = 0;
};
}  // namespace

// Parses the text, and turns a failure of the library into a SceneError of the form
// "file:line:column: malformed JSON: ...".
json ParseJson(const std::string& text, const std::string& fileName) {
    json result;
    PositionedDomParser sax(result);
    try {
        json::sax_parse(text, &sax);
        return result;
    } catch (const json::exception& e) {
        // Turn the byte offset into a line and column.
        size_t line = 1, col = 1;
        const size_t end = std::min(sax.byte == 0 ? 0 : sax.byte - 1, text.size());
        for (size_t i = 0; i < end; ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        std::string what = e.what();
        // Cuts the library's own tag, such as "[json.exception.parse_error.101] ", and keeps the
        // sentence behind it.
        if (auto p = what.find("] "); what.starts_with("[json.exception.") && p != std::string::npos) what = what.substr(p + 2);
        throw SceneError(fileName + ":" + std::to_string(line) + ":" + std::to_string(col) +
                         ": malformed JSON: " + what);
    }
}

// ---- building objects ------------------------------------------------------------------------------

namespace {

// The keys of an object entry, in a scene or a template file.
constexpr const char* kObjectKeys[] = {"name", "tag", "active", "position", "rotation", "scale",
                                       "components", "children", "template", "set"};
// Level 100 is accepted and level 101 refused, both when building and when checking. The count is
// per file: a placed template starts again at level 1 in its own file.
constexpr int kMaxDepth = 100;

// A component whose fields wait until the whole tree exists. `fields` points into the parsed JSON,
// so that JSON must stay alive and unchanged until ReadFields is done.
struct PendingFields {
    Component* component;
    const json* fields;
    std::string objectPath;
    std::string typeName;
};

// Builds one file, once; call Build for each root entry, then QueueSets, ReadFields and
// CheckRequired. It is also the context handed to the field readers, so reference paths are
// resolved among this file's own objects and not across the scene or engine.
class Document : public ReadContext {
public:
    Document(SceneLibrary& lib, Engine& engine, std::string file) : m_lib(lib), m_engine(engine), m_file(std::move(file)) {}

    // Follows the names from a root down. Each level takes the first child with the right name and
    // does not go back to try a later one, so of two siblings "B" just the first is searched for
    // "A/B/C". Roots are treated differently: if the first root "A" has no such child, the next
    // root named "A" is tried.
    GameObject* ResolvePath(std::string_view path) const override {
        if (path.empty()) return nullptr;
        std::vector<std::string_view> parts;
        size_t start = 0;
        // Splits at each slash into views of `path`. "A/B" gives "A" and "B"; "A//B" gives an
        // empty middle part, which matches just an object with an empty name.
        while (true) {
            size_t slash = path.find('/', start);
            parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        for (GameObject* root : roots) {
            if (root->Name() != parts[0]) continue;
            Transform* t = &root->transform();
            for (size_t i = 1; i < parts.size() && t; ++i) {
                Transform* next = nullptr;
                for (int c = 0; c < t->ChildCount(); ++c)
                    if (t->GetChild(c)->gameObject().Name() == parts[i]) {
                        next = t->GetChild(c);
                        break;
                    }
                // Becomes null when no child matched, which ends the loop and moves on to the next
                // root.
                t = next;
            }
            if (t) return &t->gameObject();
        }
        return nullptr;
    }

    Template LoadTemplate(std::string_view path) const override {
        try {
            return m_lib.LoadTemplate(std::string(path), m_engine);
        } catch (const SceneLimitError&) {
            // The limit error already names its file, template chain and object, so it passes
            // through without another prefix at each level.
            throw;
        } catch (const SceneError& e) {
            // Becomes a FieldError so that ReadFields can put the object and field in front of it.
            throw FieldError(std::string("template ") + std::string(path) + ": " + e.what());
        }
    }

    // Being [[noreturn]], it lets the code behind a failed check rely on that check, such as using
    // `type` after testing it for null.
    [[noreturn]] void Fail(const std::string& objectPath, const std::string& what) const {
        throw SceneError(m_file + ": object '" + objectPath + "': " + what);
    }

    // Makes the object of one entry and, by recursion, those of its children, depth first and in
    // file order. A null parent makes a root. Name, tag, active flag and transform are applied at
    // once, while component fields and "set" lists are just queued, since the objects they refer
    // to may not exist yet. The returned pointer is not owned by this class.
    GameObject* Build(const json& entry, GameObject* parent, int slot, const std::string& parentPath) {
        if (!entry.is_object()) Fail(parentPath.empty() ? "(root)" : parentPath, "an object entry must be a JSON object");
        // May stay empty for an entry that takes its name from a template; until the object exists
        // this path is used for error messages.
        const std::string name = entry.contains("name") && entry["name"].is_string() ? entry["name"].get<std::string>() : "";
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        if (entry.contains("name") && !entry["name"].is_string()) Fail(path.empty() ? "(unnamed)" : path, "\"name\" must be a text");
        // Every level is a recursion here and in each walk of the tree later: refuse absurd depths.
        if (++m_depth > kMaxDepth) Fail(path, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
        // Lowers the depth again on a normal return and when an exception passes through, so
        // siblings are counted at the same level.
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{m_depth};
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (std::find(std::begin(kObjectKeys), std::end(kObjectKeys), it.key()) == std::end(kObjectKeys))
                Fail(path, "unknown key '" + it.key() + "'");

        GameObject* obj = nullptr;
        if (entry.contains("template")) {
            if (!entry["template"].is_string()) Fail(path, "\"template\" must be a path text");
            Template t;
            try {
                t = m_lib.LoadTemplate(entry["template"].get<std::string>(), m_engine);
            } catch (const SceneLimitError&) {
                throw;
            } catch (const SceneError& e) {
                Fail(path, std::string("template: ") + e.what());
            }
            // The whole weight of the copy is charged before cloning, so a copy that breaks the
            // limit is refused before it is made.
            Spend(m_lib.TemplateWeight(t.path), path, t.path);
            // Each placing gets its own copy of the prototype, so the overrides and added children
            // below do not touch the cached one.
            obj = m_engine.Store().CloneInto(*t.root.Get(), parent, slot);
            if (entry.contains("name")) obj->Name(name);
        } else {
            if (!entry.contains("name") || !entry["name"].is_string()) Fail(path.empty() ? "(unnamed)" : path, "every object needs a \"name\" text");
            Spend(1, path);
            obj = &m_engine.Store().CreatePendingObject(name, parent, slot);
        }
        // Worked out again because an entry without "name" keeps the name its template gave the
        // object.
        const std::string objPath = parentPath.empty() ? obj->Name() : parentPath + "/" + obj->Name();
        // Recorded before anything else can fail, so that LoadTemplate can destroy a half-built
        // tree through `roots`.
        if (!parent) roots.push_back(obj);
        try {
            ReadNoRefs(*obj, entry);
        } catch (const FieldError& e) {
            Fail(objPath, e.what());
        }
        if (entry.contains("components")) {
            const json& comps = entry["components"];
            if (!comps.is_array()) Fail(objPath, "\"components\" must be a list");
            for (const json& c : comps) {
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                    Fail(objPath, "a component entry needs a \"type\" text");
                // Checked before the component is created, so a misspelt key is reported and not
                // silently skipped.
                for (auto it = c.begin(); it != c.end(); ++it)
                    if (it.key() != "type" && it.key() != "enabled" && it.key() != "fields")
                        Fail(objPath, "component " + c["type"].get<std::string>() + ": unknown key '" + it.key() + "'");
                const std::string typeName = c["type"].get<std::string>();
                const TypeInfo* type = Registry::Find(typeName);
                if (!type) Fail(objPath, "unknown component type '" + typeName + "'");
                Spend(1, objPath);
                Component* comp = type->create(*obj);
                if (c.contains("enabled")) {
                    if (!c["enabled"].is_boolean()) Fail(objPath, "component " + typeName + ": \"enabled\" must be true or false");
                    comp->Enabled(c["enabled"].get<bool>());
                }
                // Stores pointers to the component and its JSON; nothing is read from the fields
                // yet.
                if (c.contains("fields")) m_pending.push_back({comp, &c["fields"], objPath, typeName});
            }
        }
        if (entry.contains("set")) {
            const json& sets = entry["set"];
            if (!sets.is_array()) Fail(objPath, "\"set\" must be a list");
            m_sets.push_back({obj, &sets, objPath});
        }
        if (entry.contains("children")) {
            if (!entry["children"].is_array()) Fail(objPath, "\"children\" must be a list");
            // Runs after the template was cloned, so authored children come in addition to the
            // ones it brought along.
            for (const json& child : entry["children"]) Build(child, obj, slot, objPath);
        }
        return obj;
    }

    // Authored values of placed templates ("set": [{"path", "component", "fields"}]).
    void QueueSets() {
        // Runs when every root is built, so a "path" may name a child from the template or from
        // "children". The entries land in m_pending behind all "fields" blocks: if a component
        // says speed 1 and a "set" says speed 2, the 2 is read last and stays.
        for (auto& s : m_sets) {
            for (const json& e : *s.list) {
                if (!e.is_object() || !e.contains("component") || !e.contains("fields"))
                    Fail(s.path, "a \"set\" entry needs \"component\" and \"fields\" (and an optional \"path\")");
                GameObject* target = s.object;
                std::string targetPath = s.path;
                if (e.contains("path") && !e["path"].is_string()) Fail(s.path, "\"set\" path must be a text");
                if (!e["component"].is_string()) Fail(s.path, "\"set\" component must be a text");
                // With "path" absent or empty the entry applies to the placed object itself;
                // otherwise the path is relative to that object, not to the file's roots.
                if (e.contains("path") && !e["path"].get<std::string>().empty()) {
                    const std::string rel = e["path"].get<std::string>();
                    Transform* t = s.object->transform().Find(rel);
                    if (!t) Fail(s.path, "\"set\" path '" + rel + "' names no child");
                    target = &t->gameObject();
                    targetPath += "/" + rel;
                }
                const std::string typeName = e["component"].get<std::string>();
                // As with bound calls, the last component with this type name is taken when there
                // are several.
                Component* comp = nullptr;
                for (auto& c : target->Components())
                    if (c->TypeName() == typeName) comp = c.get();
                if (!comp) Fail(targetPath, "\"set\": no component " + typeName);
                m_pending.push_back({comp, &e["fields"], targetPath, typeName});
            }
        }
    }

    // By now all objects of the file exist, so references resolve whichever way they point. Fields
    // are written straight into the component in queue order; those not mentioned keep their
    // default or the value copied from the template.
    void ReadFields() {
        for (auto& p : m_pending) {
            if (!p.fields->is_object())
                Fail(p.objectPath, "component " + p.typeName + ": \"fields\" must be an object");
            const TypeInfo* type = Registry::Find(p.typeName);
            for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
                const FieldInfo* f = type->FindField(it.key());
                if (!f) Fail(p.objectPath, "component " + p.typeName + ": unknown field '" + it.key() + "'");
                try {
                    // Passing this document as the context is what connects ObjectRef and template
                    // fields to ResolvePath and LoadTemplate above.
                    f->read(*p.component, FieldValue(it.value()), *this);
                } catch (const FieldError& e) {
                    Fail(p.objectPath, "component " + p.typeName + ", field " + it.key() + ": " + e.what());
                }
            }
        }
    }

    // Once every field is read: each required reference of each component the file made (placed
    // templates' included) names something.
    void CheckRequired() const {
        for (GameObject* root : roots) CheckRequired(*root, root->Name());
    }

    // The top-level objects in file order, not owned. ResolvePath searches them, CheckRequired
    // walks down from them, and LoadTemplate destroys them when a build fails.
    std::vector<GameObject*> roots;
    // The objects and components this file made (copies of templates counted whole).
    long weight = 0;

private:
    // The library is asked first because it throws at the limit, so `weight` counts what was
    // allowed. The library's total spans nested builds, while `weight` covers this file alone and
    // becomes the template's weight.
    void Spend(long count, const std::string& objectPath, const std::string& placing = {}) {
        m_lib.Spend(count, m_file, objectPath, placing);
        weight += count;
    }

    // Depth-first walk over the built tree, growing the path for messages on the way. It looks at
    // the real objects and not the JSON, so it sees cloned components and references that were
    // filled by a "set".
    void CheckRequired(const GameObject& o, const std::string& path) const {
        for (const auto& c : o.Components()) {
            const TypeInfo* type = Registry::Find(c->TypeName());
            if (!type) continue;
            // isSet is present just for fields that must be set; without one a field may stay
            // empty. The first unset reference ends the check.
            for (const FieldInfo& f : type->fields)
                if (f.isSet && !f.isSet(*c))
                    Fail(path, "component " + c->TypeName() + ", field " + f.name + ": a required reference is not set");
        }
        const Transform& t = o.transform();
        for (int i = 0; i < t.ChildCount(); ++i) {
            const GameObject& child = t.GetChild(i)->gameObject();
            CheckRequired(child, path + "/" + child.Name());
        }
    }

    // A "set" list with the object it belongs to; like PendingFields, it points into the parsed
    // JSON.
    struct SetList {
        GameObject* object;
        const json* list;
        std::string path;
    };

    // Reads the entry values that need no other object, which is why Build can apply them at once.
    // Keys that are absent are skipped, so a placed template keeps its own tag, active flag and
    // transform unless the entry states otherwise.
    static void ReadNoRefs(GameObject& o, const json& entry) {
        // Satisfies the reader's signature; the Vec3 reader ignores its context, so these answers
        // are not used.
        struct NoContext : ReadContext {
            GameObject* ResolvePath(std::string_view) const override { return nullptr; }
            Template LoadTemplate(std::string_view) const override { return {}; }
        } ctx;
        if (entry.contains("tag")) {
            if (!entry["tag"].is_string()) throw FieldError("\"tag\" must be a text");
            o.Tag(entry["tag"].get<std::string>());
        }
        if (entry.contains("active")) {
            if (!entry["active"].is_boolean()) throw FieldError("\"active\" must be true or false");
            // Objects being built are not live: flipping the flag runs no lifecycle call.
            o.SetActive(entry["active"].get<bool>());
        }
        Vec3 v;
        if (entry.contains("position")) {
            FieldTraits<Vec3>::Read(v, FieldValue(entry["position"]), ctx);
            o.transform().LocalPosition(v);
        }
        if (entry.contains("rotation")) {
            FieldTraits<Vec3>::Read(v, FieldValue(entry["rotation"]), ctx);
            o.transform().LocalEulerAngles(v);
        }
        if (entry.contains("scale")) {
            FieldTraits<Vec3>::Read(v, FieldValue(entry["scale"]), ctx);
            o.transform().LocalScale(v);
        }
    }

    SceneLibrary& m_lib;
    Engine& m_engine;
    std::string m_file;
    int m_depth = 0;
    // Read from front to back, so the later of two entries for one field wins.
    std::vector<PendingFields> m_pending;
    // Held apart from m_pending until the tree is complete, because a path may name a child that
    // Build has not made yet.
    std::vector<SetList> m_sets;
};

// A scene or template file checked without building anything: JSON, the shape of every object
// entry, component types and field names, placed templates (checked the same way, once each) and
// what a build would make. Field values are read only when the file is built.
class ShapeCheck {
public:
    explicit ShapeCheck(SceneLibrary& lib) : m_lib(lib) {}

    // The objects and components a build of `path` makes; throws SceneError.
    long File(const std::string& path, bool isTemplate) {
        // Finished files are answered from here, so a template placed fifty times is parsed once
        // while its weight still counts at each placing. A file gets its entry after it is fully
        // checked, so this cannot hide a cycle.
        if (auto it = m_weights.find(path); it != m_weights.end()) return it->second;
        const std::string shown = m_lib.ShownPath(path);
        if (!m_lib.Exists(path)) throw SceneError(shown + (isTemplate ? ": no such template file" : ": no such scene file"));
        // m_open is the current chain of placed files. If a places b and b places a, the second
        // request for a finds it there and stops what would be an endless recursion.
        if (std::find(m_open.begin(), m_open.end(), path) != m_open.end()) throw SceneError(shown + ": includes itself");
        const json doc = ParseJson(m_lib.ReadText(path), shown);
        m_open.push_back(path);
        long weight = 0;
        if (isTemplate) {
            // A template file is a single object entry, whereas a scene file wraps its entries in
            // "objects".
            weight = Entry(doc, "", shown, 1);
        } else {
            if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
                throw SceneError(shown + ": expected {\"objects\": [...]}");
            for (auto it = doc.begin(); it != doc.end(); ++it)
                if (it.key() != "objects") throw SceneError(shown + ": unknown key '" + it.key() + "'");
            for (const json& o : doc["objects"]) weight = Add(weight, Entry(o, "", shown, 1), shown, "");
        }
        // Not reached when an entry throws; the exception then leaves the whole check, as Entry
        // adds its location and throws on.
        m_open.pop_back();
        m_weights[path] = weight;
        return weight;
    }

private:
    [[noreturn]] static void Fail(const std::string& file, const std::string& objectPath, const std::string& what) {
        throw SceneError(file + ": object '" + objectPath + "': " + what);
    }

    long Add(long total, long more, const std::string& file, const std::string& objectPath) {
        // Comparing with the remaining room avoids adding first, which could overflow. With a
        // limit of 1000 and a total of 990, 10 more are accepted and 11 are refused.
        if (more > m_lib.MaxObjects() - total) {
            std::string chain;
            // Gives the open files as "scene > outer > inner", outermost first, to show through
            // which placings the count grew.
            for (const std::string& t : m_open) chain += (chain.empty() ? "" : " > ") + t;
            throw SceneLimitError(file + ": makes more than " + std::to_string(m_lib.MaxObjects()) +
                                  " objects and components, through " + chain + ", at object '" + objectPath + "'");
        }
        return total + more;
    }

    // Repeats the checks of Document::Build on the JSON alone and returns the weight: 1 for a
    // plain object or the full weight of its template, plus 1 per component, plus the children. An
    // object with two components and a child with one component gives 1 + 2 + (1 + 1) = 5. Both
    // walks should be changed together, or a file could pass here and fail when built.
    long Entry(const json& entry, const std::string& parentPath, const std::string& file, int depth) {
        if (!entry.is_object()) Fail(file, parentPath.empty() ? "(root)" : parentPath, "an object entry must be a JSON object");
        const bool named = entry.contains("name") && entry["name"].is_string();
        const std::string name = named ? entry["name"].get<std::string>() : "";
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        if (entry.contains("name") && !named) Fail(file, path.empty() ? "(unnamed)" : path, "\"name\" must be a text");
        if (depth > kMaxDepth) Fail(file, path, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (std::find(std::begin(kObjectKeys), std::end(kObjectKeys), it.key()) == std::end(kObjectKeys))
                Fail(file, path, "unknown key '" + it.key() + "'");
        long weight = 1;
        if (entry.contains("template")) {
            if (!entry["template"].is_string()) Fail(file, path, "\"template\" must be a path text");
            try {
                // Starts on the other file with its own depth count; errors found there come back
                // with this object's path in front.
                weight = File(entry["template"].get<std::string>(), true);
            } catch (const SceneLimitError&) {
                throw;
            } catch (const SceneError& e) {
                Fail(file, path, std::string("template: ") + e.what());
            }
        } else if (!named) {
            // A name may be left out just when a template can supply it.
            Fail(file, path.empty() ? "(unnamed)" : path, "every object needs a \"name\" text");
        }
        if (entry.contains("components")) {
            const json& comps = entry["components"];
            if (!comps.is_array()) Fail(file, path, "\"components\" must be a list");
            for (const json& c : comps) {
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                    Fail(file, path, "a component entry needs a \"type\" text");
                const std::string typeName = c["type"].get<std::string>();
                for (auto it = c.begin(); it != c.end(); ++it)
                    if (it.key() != "type" && it.key() != "enabled" && it.key() != "fields")
                        Fail(file, path, "component " + typeName + ": unknown key '" + it.key() + "'");
                const TypeInfo* type = Registry::Find(typeName);
                if (!type) Fail(file, path, "unknown component type '" + typeName + "'");
                if (c.contains("fields")) {
                    if (!c["fields"].is_object()) Fail(file, path, "component " + typeName + ": \"fields\" must be an object");
                    for (auto it = c["fields"].begin(); it != c["fields"].end(); ++it) {
                        const FieldInfo* field = type->FindField(it.key());
                        if (!field) Fail(file, path, "component " + typeName + ": unknown field '" + it.key() + "'");
                        // Bounded numbers are checked now: a value that would hang the game or
                        // make it bloat is refused at start-up, not when its level is first built.
                        if (field->outOfRange && it.value().is_number())
                            if (std::string why = field->outOfRange(it.value().get<double>()); !why.empty())
                                Fail(file, path, "component " + typeName + ", field " + it.key() + ": " + why);
                    }
                }
                weight = Add(weight, 1, file, path);
            }
        }
        // No more than the list itself is checked: finding a target needs the built tree, so the
        // entries are examined in QueueSets.
        if (entry.contains("set") && !entry["set"].is_array()) Fail(file, path, "\"set\" must be a list");
        if (entry.contains("children")) {
            if (!entry["children"].is_array()) Fail(file, path, "\"children\" must be a list");
            for (const json& child : entry["children"]) weight = Add(weight, Entry(child, path, file, depth + 1), file, path);
        }
        return weight;
    }

    SceneLibrary& m_lib;
    std::map<std::string, long> m_weights;  // of files checked
    std::vector<std::string> m_open;        // files being checked, outermost first
};

}  // namespace

// Gives the shortest decimal text that reads back as exactly the same double. It tries one
// significant digit, then two, and so on; 17 are enough for every finite double. 0.1 stops at
// "0.1", while 0.1 + 0.2 needs all 17 digits. Exponents are used when they come first: 100 is
// found with one digit as "1e+02". A NaN never compares equal, so it runs through all turns.
std::string FormatNumber(double v) {
    char text[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    return text;
}

// ---- the library ------------------------------------------------------------------------------------

std::shared_ptr<SceneLibrary> SceneLibrary::Open(const std::filesystem::path& assetsDir) {
    auto lib = std::shared_ptr<SceneLibrary>(new SceneLibrary());
    // Must be set before the calls below, as Exists and ReadText look files up relative to it.
    lib->m_dir = assetsDir;
    const std::string buildFile = "scenes/build.json";
    // A library on disk must have its build list; one made by FromFiles may do without.
    if (!lib->Exists(buildFile))
        throw SceneError((assetsDir / buildFile).string() + ": the build list is missing");
    lib->ReadBuildList((assetsDir / buildFile).string());
    return lib;
}

std::shared_ptr<SceneLibrary> SceneLibrary::FromFiles(std::map<std::string, std::string> files) {
    auto lib = std::shared_ptr<SceneLibrary>(new SceneLibrary());
    lib->m_memory = std::move(files);
    // Without a build list m_scenes stays empty, but files can still be used through
    // BuildSceneText and LoadTemplate.
    if (lib->Exists("scenes/build.json")) lib->ReadBuildList("scenes/build.json");
    return lib;
}

// The order of the list defines the build indices. Names are stored bare, and users add folder and
// extension: "Main" stands for "scenes/Main.json". `shown` serves error messages alone.
void SceneLibrary::ReadBuildList(const std::string& shown) {
    const json build = ParseJson(ReadText("scenes/build.json"), shown);
    if (!build.is_object() || !build.contains("scenes") || !build["scenes"].is_array() || build["scenes"].empty())
        throw SceneError(shown + ": expected {\"scenes\": [\"Name\", ...]} with at least one scene");
    for (auto& n : build["scenes"]) {
        if (!n.is_string()) throw SceneError(shown + ": scene names must be texts");
        m_scenes.push_back(n.get<std::string>());
    }
}

bool SceneLibrary::Exists(const std::string& path) const {
    // When there is a memory map the disk is not consulted, not even for a path the map lacks.
    if (m_memory) return m_memory->count(path) > 0;
    std::error_code ec;
    // The overload with an error code reports a failed lookup as "does not exist" instead of
    // throwing.
    return std::filesystem::is_regular_file(m_dir / path, ec);
}

std::string SceneLibrary::ReadText(const std::string& path) const {
    if (m_memory) {
        auto it = m_memory->find(path);
        if (it == m_memory->end()) throw SceneError(path + ": no such file");
        return it->second;
    }
    // Binary mode keeps line ends as stored, so byte offsets in parse errors match the file.
    std::ifstream in(m_dir / path, std::ios::binary);
    if (!in) throw SceneError((m_dir / path).string() + ": cannot read the file");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Finds the assets that the listed scenes mention. It searches the text values of each scene and
// of the JSON files they lead to, whichever field holds them. For folder "textures" and extension
// ".png", the text "textures/a.png" is collected if that file exists, while "templates/door.json"
// is opened and searched too. Object keys are not searched. The result is sorted and free of
// duplicates.
std::vector<std::string> SceneLibrary::NamedFiles(const std::string& folder, const std::string& extension) const {
    const auto endsWith = [](const std::string& s, std::string_view end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    std::set<std::string> named, read;
    std::vector<std::string> toRead;
    for (const std::string& name : m_scenes) toRead.push_back("scenes/" + name + ".json");
    const std::string prefix = folder + "/";
    while (!toRead.empty()) {
        const std::string file = std::move(toRead.back());
        toRead.pop_back();
        // The insert fails for a file already searched, which ends loops between files that name
        // each other.
        if (!read.insert(file).second) continue;
        json doc;
        try {
            doc = ParseJson(ReadText(file), ShownPath(file));
        } catch (const SceneError&) {
            // A file that is absent or malformed adds nothing, and the search goes on with the
            // others.
            continue;
        }
        // A stack of pointers into `doc` instead of recursion, so deep nesting does not use up the
        // call stack.
        std::vector<const json*> values{&doc};
        while (!values.empty()) {
            const json& v = *values.back();
            values.pop_back();
            if (v.is_structured()) {
                for (const json& inner : v) values.push_back(&inner);
            } else if (v.is_string()) {
                const std::string& text = v.get_ref<const std::string&>();
                if (text.compare(0, prefix.size(), prefix) == 0 && endsWith(text, extension) && Exists(text))
                    named.insert(text);
                else if (endsWith(text, ".json") && !read.count(text) && Exists(text))
                    toRead.push_back(text);
            }
        }
    }
    return {named.begin(), named.end()};
}

// Gives an empty text for an index out of range, where BuildScene throws.
std::string SceneLibrary::SceneName(int index) const {
    return index >= 0 && index < SceneCount() ? m_scenes[index] : std::string();
}

// Exact comparison; of duplicate names the first index is returned, and -1 if there is none.
int SceneLibrary::IndexOf(std::string_view name) const {
    for (int i = 0; i < SceneCount(); ++i)
        if (m_scenes[i] == name) return i;
    return -1;
}

// Builds into the given slot. ReadText reads the file anew on each call, so an edited scene file
// is picked up by the next build.
void SceneLibrary::BuildScene(int index, Engine& engine, int sceneSlot) {
    if (index < 0 || index >= SceneCount()) throw SceneError("no scene with build index " + std::to_string(index));
    const std::string file = "scenes/" + m_scenes[index] + ".json";
    BuildSceneText(file, ReadText(file), engine, sceneSlot);
}

// Counts builds that run inside one another. Just the outermost resets the total and lends its
// name to the limit message, so a scene and the templates it loads share one budget.
SceneLibrary::BuildScope::BuildScope(SceneLibrary& l, const std::string& shown) : lib(l) {
    if (lib.m_builds++ == 0) {
        lib.m_made = 0;
        lib.m_outerFile = shown;
    }
}

// Also runs when a build throws, so the next outermost build starts from zero again.
SceneLibrary::BuildScope::~BuildScope() { --lib.m_builds; }

// Charges `count` to the shared total, or throws and leaves it as it was. Prototypes and copies
// both count: the first placing of a template of weight 10 within a build adds 10 for building the
// prototype and 10 for the copy, later placings 10 each.
void SceneLibrary::Spend(long count, const std::string& file, const std::string& objectPath, const std::string& placing) {
    if (count <= m_maxObjects - m_made) {
        m_made += count;
        return;
    }
    std::string chain;
    for (const std::string& t : m_building) chain += (chain.empty() ? "" : " > ") + t;
    throw SceneLimitError(m_outerFile + ": makes more than " + std::to_string(m_maxObjects) + " objects and components" +
                          (chain.empty() ? "" : ", through templates " + chain) + ", at object '" + objectPath +
                          "' of " + file + (placing.empty() ? "" : " placing " + placing));
}

// Gives 0 for a template that is not cached; Document::Build asks right after loading it, when the
// entry is there.
long SceneLibrary::TemplateWeight(const std::string& path) const {
    const auto it = m_templates.find(path);
    return it == m_templates.end() ? 0 : it->second.weight;
}

// Runs the passes of a build for one scene. When it throws, objects made so far stay in the slot,
// so the caller has to clear it, as ValidateAll does.
void SceneLibrary::BuildSceneText(const std::string& fileName, const std::string& text, Engine& engine, int sceneSlot) {
    const std::string shown = ShownPath(fileName);
    BuildScope scope(*this, shown);
    const json doc = ParseJson(text, shown);
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        throw SceneError(shown + ": expected {\"objects\": [...]}");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "objects") throw SceneError(shown + ": unknown key '" + it.key() + "'");
    // Declared after `doc` because it keeps pointers into that JSON until its fields are read.
    Document d(*this, engine, shown);
    for (const json& o : doc["objects"]) d.Build(o, nullptr, sceneSlot, "");
    d.QueueSets();
    d.ReadFields();
    d.CheckRequired();
}

// Returns the path together with a reference to the prototype, building the prototype on first
// use. The prototype is what Document clones, so it is shared by all users of the path within one
// engine.
Template SceneLibrary::LoadTemplate(const std::string& path, Engine& engine) {
    if (m_templateOwner != &engine) {
        // Prototypes belong to one engine; a new engine (a new test) starts a fresh store.
        m_templates.clear();
        m_templateOwner = &engine;
    }
    if (auto it = m_templates.find(path); it != m_templates.end()) {
        // If the prototype's root is gone, the entry is dropped and the file is built again.
        if (it->second.t.root) return it->second.t;
        m_templates.erase(it);
    }
    const std::string shown = ShownPath(path);
    BuildScope scope(*this, shown);
    if (!Exists(path)) throw SceneError(shown + ": no such template file");
    // Reached just when the path is not cached. Placing a template inside itself happens during
    // Build, before it is cached, and fails here; a field that refers to its own template is read
    // later and finds the cached entry above.
    if (std::find(m_building.begin(), m_building.end(), path) != m_building.end())
        throw SceneError(shown + ": includes itself");
    m_building.push_back(path);
    // Takes the path off the chain on success and on failure alike, so a failed template is not
    // mistaken for a cycle on the next attempt.
    struct Done {
        std::vector<std::string>& building;
        ~Done() { building.pop_back(); }
    } done{m_building};
    const json entry = ParseJson(ReadText(path), shown);
    // Prototypes get a slot of their own, so they do not mix with the objects of a scene slot.
    const int slot = ObjectStore::kTemplateScene;
    Document d(*this, engine, shown);
    GameObject* root = nullptr;
    try {
        root = d.Build(entry, nullptr, slot, "");
        // Cached before its fields are read, so a template may hold a reference to itself.
        m_templates[path] = {Template{path, ObjRef(root)}, d.weight};
        d.QueueSets();
        d.ReadFields();
        d.CheckRequired();
    } catch (...) {
        // The entry must go, or the next request would be handed a half-read prototype. The roots
        // are destroyed as well, since with the entry gone nothing here would reach them again.
        m_templates.erase(path);
        for (GameObject* r : d.roots) engine.DestroyImmediate(r);
        throw;
    }
    return m_templates[path].t;
}

// The form of a path used in messages: the key itself for files in memory, the full path for files
// on disk.
std::string SceneLibrary::ShownPath(const std::string& path) const { return m_memory ? path : (m_dir / path).string(); }

void SceneLibrary::CheckAll() {
    RegisterEngineComponents();  // the engine layer's types are known before any engine exists
    // One checker serves all scenes, so a template used by several of them is parsed once. It
    // follows "template" keys of object entries; a template named in a field's value is first
    // loaded when that field is read.
    ShapeCheck check(*this);
    for (const std::string& name : m_scenes) check.File("scenes/" + name + ".json", false);
}

// Builds each listed scene for real and throws the result away. This finds what CheckAll cannot
// see, such as wrong field values, broken reference paths and required references left unset. The
// first scene that fails ends the run.
void SceneLibrary::ValidateAll(Engine& engine) {
    for (int i = 0; i < SceneCount(); ++i) {
        const int slot = engine.Store().NewSceneSlot(false);
        try {
            BuildScene(i, engine, slot);
        } catch (...) {
            // The slot is cleared before the error goes on, so a failed scene leaves no objects
            // behind in it.
            engine.Store().DestroyScene(slot);
            throw;
        }
        engine.Store().DestroyScene(slot);
    }
}

}  // namespace Platform
