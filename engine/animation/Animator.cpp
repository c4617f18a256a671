/*
 * Reads animation clips and state controllers from JSON, refusing malformed input with the file
 * and place of the error, and plays them on object hierarchies. Parsing yields shared data that is
 * not changed afterwards; each Animator keeps its own parameter values, state times and bound
 * bones. AnimatorManager caches the parsed files for one scene library and advances the enabled
 * animators once per Update. An advance moves the clocks, finishes a blend, tries transitions and
 * then writes the pose. Controllers number the animated properties as bindings, and that numbering
 * ties each state's curves to the bones found at the first advance.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <tuple>

#include "engine/animation/Easing.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/Json.h"
#include "engine/scene/SceneData.h"

namespace Platform {
namespace {

using json = nlohmann::json;
using Property = AnimationClip::Property;

// Curves store a rotation as x, y, z, w in a Vec4, while the Quat constructor takes w first; going
// through this pair keeps the order right.
Vec4 FromQuat(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Quat ToQuat(const Vec4& v) { return Quat(v.w, v.x, v.y, v.z); }

// Ends the parse by throwing, so the parsers need no error results and can rely on each check
// above a line having passed. An empty `where` means the file as a whole.
[[noreturn]] void Fail(const std::string& file, const std::string& where, const std::string& what) {
    throw SceneError(file + ": " + (where.empty() ? std::string() : where + ": ") + what);
}

// Refuses keys outside the list, so that a misspelt optional key is reported instead of being
// silently left at its default.
void OnlyKeys(const json& j, std::initializer_list<const char*> keys, const std::string& file, const std::string& where) {
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; }))
            Fail(file, where, "unknown key '" + it.key() + "'");
}

// Builds the place shown in errors: a clip file has an empty `where` and gives "curves[0]", a clip
// written inside a controller gives "states[2].clip.curves[0]".
std::string Join(const std::string& where, const std::string& key) { return where.empty() ? key : where + "." + key; }

// Bounds of authored numbers: far beyond any sensible animation, well inside a float, so that no
// sum or product of them in a frame step overflows (an infinite speed would make every time NaN).
constexpr double kMaxSeconds = 1e6;  // key times, clip lengths, exit times, blends
constexpr double kMaxValue = 1e6;    // key values: positions, angles, scales, channel values
constexpr double kMaxSpeed = 1e3;    // a state's speed, either way

// A number of the file within [min, max] (bounds are whole numbers); anything else is refused.
float Number(const json& j, double min, double max, const std::string& file, const std::string& at, const char* what) {
    // The range is checked as a double, before the narrowing to float, so 1e300 is refused rather
    // than turned into infinity.
    if (!j.is_number() || !(j.get<double>() >= min && j.get<double>() <= max))
        Fail(file, at, std::string("expected ") + what + " from " + std::to_string(static_cast<long long>(min)) + " to " +
                           std::to_string(static_cast<long long>(max)) + ", found " + (j.is_number() ? j.dump() : JsonKind(j)));
    return static_cast<float>(j.get<double>());
}

struct PropertyName {
    const char* text;
    Property property;
};
constexpr PropertyName kProperties[] = {
    {"localPosition", Property::LocalPosition}, {"localRotation", Property::LocalRotation},
    {"localScale", Property::LocalScale},       {"localPosition.x", Property::PositionX},
    {"localPosition.y", Property::PositionY},   {"localPosition.z", Property::PositionZ},
    {"localScale.x", Property::ScaleX},         {"localScale.y", Property::ScaleY},
    {"localScale.z", Property::ScaleZ},         {"localEulerAngles.x", Property::EulerX},
    {"localEulerAngles.y", Property::EulerY},   {"localEulerAngles.z", Property::EulerZ},
};

// These properties take three numbers a key, the others one. A rotation counts as three because it
// is authored as Euler angles and only stored as a quaternion.
bool IsVector(Property p) { return p == Property::LocalPosition || p == Property::LocalRotation || p == Property::LocalScale; }

// Serves both clip files and clips written inside a controller; `where` is empty for the former.
// Curves are optional, and a clip without them has length 0 unless it states one.
std::shared_ptr<const AnimationClip> ParseClip(const json& j, const std::string& file, const std::string& where) {
    if (!j.is_object()) Fail(file, where, "a clip must be a JSON object");
    OnlyKeys(j, {"length", "curves"}, file, where);
    auto clip = std::make_shared<AnimationClip>();
    clip->file = file;
    float lastKey = 0.f;
    if (j.contains("curves")) {
        const json& curves = j["curves"];
        if (!curves.is_array()) Fail(file, Join(where, "curves"), "expected a list of curves");
        for (size_t i = 0; i < curves.size(); ++i) {
            const std::string at = Join(where, "curves[" + std::to_string(i) + "]");
            const json& c = curves[i];
            if (!c.is_object()) Fail(file, at, "a curve must be a JSON object");
            OnlyKeys(c, {"path", "property", "keys"}, file, at);
            AnimationClip::Curve curve;
            if (c.contains("path")) {
                if (!c["path"].is_string()) Fail(file, at + ".path", "expected a text");
                curve.path = c["path"].get<std::string>();
            }
            if (!c.contains("property") || !c["property"].is_string()) Fail(file, at + ".property", "expected a property name text");
            curve.name = c["property"].get<std::string>();
            // Starts as a named component channel and is replaced on an exact match in the table.
            // Thus "alpha" stays Named and is looked up on the bone when binding, while an
            // unmatched name with a dot, such as "localPosition.w", is refused here.
            curve.property = Property::Named;
            for (const auto& p : kProperties)
                if (curve.name == p.text) curve.property = p.property;
            if (curve.property == Property::Named && curve.name.find('.') != std::string::npos)
                Fail(file, at + ".property", "unknown property '" + curve.name + "'");
            const size_t width = IsVector(curve.property) ? 3 : 1;
            if (!c.contains("keys") || !c["keys"].is_array() || c["keys"].empty())
                Fail(file, at + ".keys", "expected a list of [time, value...] keys");
            const json& keys = c["keys"];
            for (size_t k = 0; k < keys.size(); ++k) {
                const std::string kat = at + ".keys[" + std::to_string(k) + "]";
                const json& key = keys[k];
                if (!key.is_array() || key.size() != width + 1)
                    Fail(file, kat, "expected [time, " + std::string(width == 3 ? "x, y, z" : "value") + "]");
                for (const json& n : key)
                    if (!n.is_number()) Fail(file, kat, "expected numbers");
                const float t = Number(key[0], 0, kMaxSeconds, file, kat, "a key time");
                // Equal times are allowed and make a jump: with keys at 0, 1, 1 and 2 the curve
                // reaches the second key's value just before 1 and has the third key's value at 1.
                // Curve::Sample needs the order for its binary search.
                if (!curve.times.empty() && t < curve.times.back()) Fail(file, kat, "key times must be ascending from 0");
                // A one-number curve fills only x and leaves the rest 0, so sampling and blending
                // can treat each value as a whole Vec4.
                Vec4 v(0.f);
                for (size_t n = 0; n < width; ++n) v[n] = Number(key[n + 1], -kMaxValue, kMaxValue, file, kat, "key values");
                if (curve.property == Property::LocalRotation) {
                    Quat q = Math::FromEuler(Vec3(v));
                    // Keep neighbouring keys in one hemisphere so that blending takes the short way.
                    if (!curve.values.empty() && glm::dot(FromQuat(q), curve.values.back()) < 0.f) q = -q;
                    v = FromQuat(q);
                }
                curve.times.push_back(t);
                curve.values.push_back(v);
            }
            // Times ascend within a curve, so its last key is its latest, and the maximum over the
            // curves is where the clip's motion ends.
            lastKey = std::max(lastKey, curve.times.back());
            clip->curves.push_back(std::move(curve));
        }
    }
    // The last key sets the length unless the file gives one. A longer length holds the last
    // values (keys up to 0.5 with length 1 stand still for the second half), a shorter one cuts
    // the later keys off.
    clip->length = lastKey;
    if (j.contains("length")) {
        clip->length = Number(j["length"], 0, kMaxSeconds, file, Join(where, "length"), "a number of seconds");
    }
    return clip;
}

// Turns state and parameter names into indices, so the controller must already hold its complete
// parameter and state lists. The indices stay valid because neither list changes after parsing.
AnimatorController::Transition ParseTransition(const json& j, const AnimatorController& c, const std::string& file,
                                               const std::string& at, bool anyState) {
    if (!j.is_object()) Fail(file, at, "a transition must be a JSON object");
    // "toSelf" is accepted only in the anyState list; Holds looks at it only for those
    // transitions.
    if (anyState)
        OnlyKeys(j, {"to", "conditions", "exitTime", "blend", "toSelf"}, file, at);
    else
        OnlyKeys(j, {"to", "conditions", "exitTime", "blend"}, file, at);
    AnimatorController::Transition t;
    if (!j.contains("to") || !j["to"].is_string()) Fail(file, at + ".to", "expected a state name text");
    t.to = c.FindState(j["to"].get<std::string>());
    if (t.to < 0) Fail(file, at + ".to", "no state named '" + j["to"].get<std::string>() + "'");
    if (j.contains("conditions")) {
        const json& conds = j["conditions"];
        if (!conds.is_array()) Fail(file, at + ".conditions", "expected a list of conditions");
        for (size_t i = 0; i < conds.size(); ++i) {
            const std::string cat = at + ".conditions[" + std::to_string(i) + "]";
            const json& cj = conds[i];
            if (!cj.is_object()) Fail(file, cat, "a condition must be a JSON object");
            OnlyKeys(cj, {"param", "value"}, file, cat);
            if (!cj.contains("param") || !cj["param"].is_string()) Fail(file, cat + ".param", "expected a parameter name text");
            const std::string name = cj["param"].get<std::string>();
            AnimatorController::Condition cond;
            cond.parameter = c.FindParameter(name);
            if (cond.parameter < 0) Fail(file, cat + ".param", "no parameter named '" + name + "'");
            const auto& p = c.parameters[cond.parameter];
            // A trigger condition takes no value of its own: cond.value keeps its default. A bool
            // must spell its value out, so that waiting for false is written down rather than
            // implied.
            if (p.trigger) {
                if (cj.contains("value")) Fail(file, cat + ".value", "trigger '" + name + "' takes no value");
            } else {
                if (!cj.contains("value") || !cj["value"].is_boolean())
                    Fail(file, cat + ".value", "bool '" + name + "' needs a value, true or false");
                cond.value = cj["value"].get<bool>();
            }
            t.conditions.push_back(cond);
        }
    }
    if (j.contains("exitTime")) {
        // Counted in lengths of the state being left, and not wrapped for loops: 1 is the end of
        // the first run and 2.5 the middle of the third.
        t.exitTime = Number(j["exitTime"], 0, kMaxSeconds, file, at + ".exitTime", "a normalized time");
        t.hasExitTime = true;
    }
    // With neither a condition nor an exit time, Holds would accept the transition in the first
    // frame it was tried.
    if (t.conditions.empty() && !t.hasExitTime) Fail(file, at, "a transition needs conditions, an exitTime or both");
    if (j.contains("blend")) {
        t.blend = Number(j["blend"], 0, kMaxSeconds, file, at + ".blend", "seconds");
    }
    if (j.contains("toSelf")) {
        if (!j["toSelf"].is_boolean()) Fail(file, at + ".toSelf", "expected true or false");
        t.toSelf = j["toSelf"].get<bool>();
    }
    return t;
}

// Snaps a normalized time to a whole number lying closer than 1e-5, so that an exit time of 1
// passes on the frame the state ends: 0.9999999 becomes 1, while 0.99 stays as it is.
float Slack(double n) {
    // Frame steps are floats: a state that has run its length should read 1, not 0.99999994.
    const double r = std::round(n);
    // A time past a float's range (an absurd speed set in code) reads as the largest float.
    return static_cast<float>(std::clamp(std::abs(n - r) < 1e-5 ? r : n, -double(FLT_MAX), double(FLT_MAX)));
}

}  // namespace

// ---- clips -----------------------------------------------------------------------------------------

Vec4 AnimationClip::Curve::Sample(float time) const {
    // A curve without keys reads as zero; parsed curves have at least one. Times outside the keys
    // take the first or last value, so nothing is extrapolated.
    if (times.empty()) return Vec4(0.f);
    // Written so that a NaN time takes the first key instead of indexing past the last one.
    if (!(time > times.front())) return values.front();
    if (time >= times.back()) return values.back();
    // The two returns above leave a time strictly inside the keys, so hi is at least 1 and a valid
    // index. For keys at 0, 0.25 and 0.5, time 0.3 gives hi = 2, lo = 1 and u = 0.05 / 0.25 = 0.2.
    const size_t hi = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
    const size_t lo = hi - 1;
    const float span = times[hi] - times[lo];
    const float u = span > 0.f ? (time - times[lo]) / span : 1.f;
    // Rotations turn along the arc between the keys; mixing the four numbers linearly would leave
    // the quaternion off unit length.
    if (property == Property::LocalRotation) return FromQuat(glm::slerp(ToQuat(values[lo]), ToQuat(values[hi]), u));
    return values[lo] + (values[hi] - values[lo]) * u;
}

std::shared_ptr<const AnimationClip> AnimationClip::Parse(const std::string& text, const std::string& fileName) {
    return ParseClip(ParseJson(text, fileName), fileName, "");
}

// Goes through the manager's cache only when the library asked for is the engine's current one,
// since the cache holds that library's files. For another library, or without a manager, the clip
// is parsed afresh and not kept.
std::shared_ptr<const AnimationClip> LoadAnimationClip(const SceneLibrary* library, const std::string& path) {
    if (AnimatorManager* m = AnimatorManager::Current(); m && library == Engine::Current().Library())
        return m->LoadClip(path);
    if (!library) throw SceneError(path + ": no scene library to read the clip from");
    return AnimationClip::Parse(library->ReadText(path), path);
}

// ---- controllers -----------------------------------------------------------------------------------

int AnimatorController::FindState(std::string_view name) const {
    const auto it = stateIndex.find(name);
    return it == stateIndex.end() ? -1 : it->second;
}

int AnimatorController::FindParameter(std::string_view name) const {
    const auto it = parameterIndex.find(name);
    return it == parameterIndex.end() ? -1 : it->second;
}

// The order matters: parameters first, then the states, then the transitions that refer to both by
// index, and last the bindings, which need the clips of the states. An error at any stage throws,
// so a half-built controller does not leave this function.
std::shared_ptr<const AnimatorController> AnimatorController::Parse(const std::string& text, const std::string& file,
                                                                   const SceneLibrary* library) {
    const json j = ParseJson(text, file);
    if (!j.is_object()) Fail(file, "", "a controller must be a JSON object");
    OnlyKeys(j, {"parameters", "defaultState", "states", "anyState"}, file, "");
    auto c = std::make_shared<AnimatorController>();
    c->file = file;

    if (j.contains("parameters")) {
        const json& ps = j["parameters"];
        if (!ps.is_array()) Fail(file, "parameters", "expected a list of parameters");
        for (size_t i = 0; i < ps.size(); ++i) {
            const std::string at = "parameters[" + std::to_string(i) + "]";
            const json& p = ps[i];
            if (!p.is_object()) Fail(file, at, "a parameter must be a JSON object");
            OnlyKeys(p, {"name", "type", "default"}, file, at);
            if (!p.contains("name") || !p["name"].is_string()) Fail(file, at + ".name", "expected a name text");
            Parameter param;
            param.name = p["name"].get<std::string>();
            // The index stored under the name is the position in `parameters`, because each round
            // of the loop either appends one entry or throws.
            if (!c->parameterIndex.emplace(param.name, static_cast<int>(i)).second)
                Fail(file, at + ".name", "parameter '" + param.name + "' is declared twice");
            // A type that is absent or not a text becomes the empty string and falls through to
            // the error below.
            const std::string type = p.contains("type") && p["type"].is_string() ? p["type"].get<std::string>() : "";
            if (type == "trigger")
                param.trigger = true;
            else if (type != "bool")
                Fail(file, at + ".type", "expected \"bool\" or \"trigger\"");
            if (p.contains("default")) {
                if (param.trigger) Fail(file, at + ".default", "a trigger has no default");
                if (!p["default"].is_boolean()) Fail(file, at + ".default", "expected true or false");
                param.defaultValue = p["default"].get<bool>();
            }
            c->parameters.push_back(std::move(param));
        }
    }

    if (!j.contains("states") || !j["states"].is_array() || j["states"].empty())
        Fail(file, "states", "expected a list of at least one state");
    const json& states = j["states"];
    // First the states themselves, so that transitions can name any of them.
    for (size_t i = 0; i < states.size(); ++i) {
        const std::string at = "states[" + std::to_string(i) + "]";
        const json& s = states[i];
        if (!s.is_object()) Fail(file, at, "a state must be a JSON object");
        OnlyKeys(s, {"name", "clip", "speed", "loop", "transitions"}, file, at);
        State st;
        if (!s.contains("name") || !s["name"].is_string()) Fail(file, at + ".name", "expected a name text");
        st.name = s["name"].get<std::string>();
        // As with the parameters, the stored index equals the position in `states`; the second
        // pass over the JSON list relies on that too.
        if (!c->stateIndex.emplace(st.name, static_cast<int>(i)).second)
            Fail(file, at + ".name", "state '" + st.name + "' is declared twice");
        if (s.contains("speed")) st.speed = Number(s["speed"], -kMaxSpeed, kMaxSpeed, file, at + ".speed", "a speed");
        if (s.contains("loop")) {
            if (!s["loop"].is_boolean()) Fail(file, at + ".loop", "expected true or false");
            st.loop = s["loop"].get<bool>();
        }
        if (s.contains("clip")) {
            const json& cj = s["clip"];
            if (cj.is_string()) {
                try {
                    st.clip = LoadAnimationClip(library, cj.get<std::string>());
                } catch (const SceneError& e) {
                    // Repeats the clip's own error with this controller's file and state in front,
                    // so the message leads from the user of the clip to the fault in it.
                    Fail(file, at + ".clip", e.what());
                }
            } else if (cj.is_object()) {
                // An inline clip is parsed under the controller's file name and does not enter the
                // clip cache. A null clip is treated like an absent one: the state plays without
                // curves and its properties take their rest values.
                st.clip = ParseClip(cj, file, at + ".clip");
            } else if (!cj.is_null()) {
                Fail(file, at + ".clip", "expected a clip file path text or a clip object");
            }
        }
        c->states.push_back(std::move(st));
    }
    // Second pass: the names of all states are known now, so a transition may point forward in the
    // list or back to its own state.
    for (size_t i = 0; i < states.size(); ++i) {
        const json& s = states[i];
        if (!s.contains("transitions")) continue;
        const std::string at = "states[" + std::to_string(i) + "].transitions";
        if (!s["transitions"].is_array()) Fail(file, at, "expected a list of transitions");
        for (size_t k = 0; k < s["transitions"].size(); ++k)
            c->states[i].transitions.push_back(
                ParseTransition(s["transitions"][k], *c, file, at + "[" + std::to_string(k) + "]", false));
    }
    if (j.contains("anyState")) {
        if (!j["anyState"].is_array()) Fail(file, "anyState", "expected a list of transitions");
        for (size_t k = 0; k < j["anyState"].size(); ++k)
            c->anyState.push_back(ParseTransition(j["anyState"][k], *c, file, "anyState[" + std::to_string(k) + "]", true));
    }
    if (j.contains("defaultState")) {
        if (!j["defaultState"].is_string()) Fail(file, "defaultState", "expected a state name text");
        c->defaultState = c->FindState(j["defaultState"].get<std::string>());
        if (c->defaultState < 0) Fail(file, "defaultState", "no state named '" + j["defaultState"].get<std::string>() + "'");
    }

    // Every property any clip animates, and for each state the curves that drive them.
    std::map<std::tuple<std::string_view, Property, std::string_view>, int> bindingIndex;
    for (State& st : c->states) {
        if (!st.clip) continue;
        for (size_t k = 0; k < st.clip->curves.size(); ++k) {
            const auto& curve = st.clip->curves[k];
            // Equal path, property and name share one binding across states, numbered in order of
            // first appearance. The map's string views point into the clips, which the states keep
            // alive for as long as the map exists.
            const auto [it, added] = bindingIndex.emplace(std::tuple{std::string_view(curve.path), curve.property,
                                                                     std::string_view(curve.name)},
                                                          static_cast<int>(c->bindings.size()));
            if (added) c->bindings.push_back({curve.path, curve.property, curve.name});
            // Each pair is the binding number and the index of the curve in this state's clip.
            st.drives.push_back({it->second, static_cast<int>(k)});
        }
        // Ascending by binding; of two curves for one property the later one drives it.
        std::stable_sort(st.drives.begin(), st.drives.end(), [](auto& a, auto& b) { return a.first < b.first; });
        // Keeps one pair per binding, the last in file order: curves for bindings 0, 1, 0 sort to
        // (0,0), (0,2), (1,1) and leave (0,2), (1,1). Animator::Sample walks this list with a
        // cursor and depends on it ascending without repeats.
        std::vector<std::pair<int, int>> last;
        for (const auto& d : st.drives) {
            if (!last.empty() && last.back().first == d.first) last.back() = d;
            else last.push_back(d);
        }
        st.drives = std::move(last);
    }
    return c;
}

// Loads the controller while the field is being read, so a bad file is reported as an error of
// that field. When AssetPath yields no path, the reference is cleared instead.
void FieldTraits<AnimatorControllerRef>::Read(AnimatorControllerRef& v, const FieldValue& j, const ReadContext&) {
    std::string path;
    if (!FieldRead::AssetPath(path, j, "a controller file path text")) {
        v = {};
        return;
    }
    try {
        if (AnimatorManager* m = AnimatorManager::Current()) {
            v.controller = m->LoadController(path);
        } else {
            const SceneLibrary* lib = Engine::Current().Library();
            if (!lib) throw SceneError(path + ": no scene library to read the controller from");
            v.controller = AnimatorController::Parse(lib->ReadText(path), path, lib);
        }
    } catch (const SceneError& e) {
        // Turned into a FieldError, keeping the text, so the reader of the fields receives its own
        // kind of error.
        throw FieldError(e.what());
    }
    v.path = path;
}

// ---- the component ---------------------------------------------------------------------------------

Animator::~Animator() {
    // The manager's list holds plain pointers, so the animator has to leave it before its memory
    // goes.
    if (m_manager) m_manager->Remove(*this);
}

// Loading comes before any change to the component: if the file cannot be read or parsed, the
// exception leaves the present controller and its playback as they were.
void Animator::Controller(const std::string& path) {
    AnimatorManager* m = AnimatorManager::Current();
    std::shared_ptr<const AnimatorController> c;
    if (m) {
        c = m->LoadController(path);
    } else {
        const SceneLibrary* lib = Engine::Current().Library();
        if (!lib) throw SceneError(path + ": no scene library to read the controller from");
        c = AnimatorController::Parse(lib->ReadText(path), path, lib);
    }
    controller.path = path;
    Controller(std::move(c));
}

// Sets the field and the playing controller together, so the next Sync sees no difference. Reset
// runs even when the same controller is given again, which restarts playback from the default
// state.
void Animator::Controller(std::shared_ptr<const AnimatorController> c) {
    controller.controller = c;
    if (controller.path.empty() && c) controller.path = c->file;
    m_controller = std::move(c);
    Reset();
}

// The `controller` field can be written directly, past the setters; comparing it with the
// controller in play notices that and restarts. Calls that name a parameter or state to change
// come here first, so the name is looked up in the new controller.
void Animator::Sync() {
    if (controller.controller != m_controller) {
        m_controller = controller.controller;
        Reset();
    }
}

// Drops everything that depends on the controller: parameter values, bindings, blend and state
// times. The values are laid out one per parameter in the controller's order, with triggers unset,
// and the cleared m_bindDone makes the next Advance find the bones again.
void Animator::Reset() {
    m_values.clear();
    m_bound.clear();
    m_bindDone = false;
    m_inTransition = false;
    m_current = {};
    m_next = {};
    if (!m_controller) return;
    for (const auto& p : m_controller->parameters) m_values.push_back(p.trigger ? 0 : (p.defaultValue ? 1 : 0));
    m_current.state = m_controller->defaultState;
}

void Animator::Awake() { Sync(); }

void Animator::OnEnable() {
    // With an unchanged controller this does not reset anything, so an animator that was disabled
    // goes on from the state and time it had.
    Sync();
    if (AnimatorManager* m = AnimatorManager::Current()) m->Add(*this);
}

void Animator::OnDisable() {
    if (m_manager) m_manager->Remove(*this);
}

// Returns true when there is nothing to play, which tells the caller to stop. The warning is
// logged once per component, so a call made each frame does not flood the log.
bool Animator::WarnNoController() const {
    if (m_controller) return false;
    if (!m_warnedNoController) {
        m_warnedNoController = true;
        Log::Warning("Animator on '" + gameObject().Name() + "' has no controller");
    }
    return true;
}

namespace {
// Finds a parameter of the wanted kind. A name that exists as the other kind counts as missing, so
// SetBool on a trigger warns and changes nothing.
int Param(const AnimatorController& c, std::string_view name, bool trigger, const std::string& owner) {
    const int i = c.FindParameter(name);
    if (i < 0 || c.parameters[i].trigger != trigger) {
        Log::Warning("Animator on '" + owner + "': " + c.file + " has no " + (trigger ? "trigger" : "bool") +
                     " parameter '" + std::string(name) + "'");
        return -1;
    }
    return i;
}
}  // namespace

void Animator::SetBool(std::string_view name, bool value) {
    Sync();
    if (WarnNoController()) return;
    if (int i = Param(*m_controller, name, false, gameObject().Name()); i >= 0) m_values[i] = value ? 1 : 0;
}

// A plain query: it neither syncs nor warns, and answers false for an unknown name or a trigger.
bool Animator::GetBool(std::string_view name) const {
    if (!m_controller) return false;
    const int i = m_controller->FindParameter(name);
    return i >= 0 && !m_controller->parameters[i].trigger && m_values[i];
}

void Animator::SetTrigger(std::string_view name) {
    Sync();
    if (WarnNoController()) return;
    // The trigger stays set over any number of frames until a transition that names it is taken,
    // or until it is reset.
    if (int i = Param(*m_controller, name, true, gameObject().Name()); i >= 0) m_values[i] = 1;
}

void Animator::ResetTrigger(std::string_view name) {
    Sync();
    if (WarnNoController()) return;
    if (int i = Param(*m_controller, name, true, gameObject().Name()); i >= 0) m_values[i] = 0;
}

bool Animator::IsTriggerSet(std::string_view name) const {
    if (!m_controller) return false;
    const int i = m_controller->FindParameter(name);
    return i >= 0 && m_controller->parameters[i].trigger && m_values[i];
}

// The time is not wrapped, so a looping state goes on past 1: after two and a half runs this reads
// 2.5. Exit times are compared with the same number.
float Animator::Normalized(const StatePlay& p) const {
    return Slack(p.time / m_controller->states[p.state].Length());
}

AnimatorStateInfo Animator::Info(const StatePlay& p) const {
    // Without a controller or a valid state the caller gets the default info instead of an error.
    AnimatorStateInfo info;
    if (!m_controller || p.state < 0) return info;
    const auto& s = m_controller->states[p.state];
    info.name = s.name;
    info.normalizedTime = Normalized(p);
    info.length = s.Length();
    info.speed = s.speed;
    info.loop = s.loop;
    return info;
}

AnimatorStateInfo Animator::GetCurrentStateInfo(int layer) const {
    // There is one layer, number 0; other numbers get the default info.
    if (layer != 0) return {};
    return Info(m_current);
}

AnimatorStateInfo Animator::GetNextStateInfo(int layer) const {
    if (layer != 0 || !m_inTransition) return {};
    return Info(m_next);
}

bool Animator::IsInTransition(int layer) const { return layer == 0 && m_inTransition; }

void Animator::Play(std::string_view state, float normalizedTime) {
    Sync();
    if (WarnNoController()) return;
    const int s = m_controller->FindState(state);
    if (s < 0) {
        Log::Warning("Animator on '" + gameObject().Name() + "': " + m_controller->file + " has no state '" +
                     std::string(state) + "'");
        return;
    }
    m_inTransition = false;
    m_current = {s, static_cast<double>(normalizedTime) * m_controller->states[s].Length()};
}

// Tests a transition without changing anything: the exit time, if there is one, and every
// condition must hold. Consuming triggers is left to Take, so a transition refused for its exit
// time leaves its trigger set for a later frame.
bool Animator::Holds(const AnimatorController::Transition& t, bool fromAnyState) const {
    // Without this a bool that stays true would restart its target state on each frame.
    if (fromAnyState && t.to == m_current.state && !t.toSelf) return false;
    if (t.hasExitTime && Normalized(m_current) < t.exitTime) return false;
    for (const auto& c : t.conditions) {
        const bool v = m_values[c.parameter] != 0;
        if (v != c.value) return false;
    }
    return true;
}

// Clears the triggers this transition names, so one SetTrigger causes one change; triggers it does
// not name stay set.
void Animator::Take(const AnimatorController::Transition& t) {
    for (const auto& c : t.conditions)
        if (m_controller->parameters[c.parameter].trigger) m_values[c.parameter] = 0;
    // With no blend the target becomes current at once, from time 0, and the pose written in the
    // same Advance already shows it.
    if (t.blend <= 0.f) {
        m_current = {t.to, 0.0};
        return;
    }
    m_inTransition = true;
    // During the blend the old state stays in m_current and keeps running; Advance moves m_next
    // into its place at the end.
    m_next = {t.to, 0.0};
    m_blendTime = 0.f;
    m_blendLength = t.blend;
}

bool Animator::TryTransition(const AnimatorController::Transition& t, bool fromAnyState) {
    if (!Holds(t, fromAnyState)) return false;
    Take(t);
    return true;
}

// One frame of playback: bind if needed, move the clocks, end a finished blend, try transitions,
// write the pose. Transitions are tested after the clocks have moved, so an exit time reached in
// this frame counts in this frame.
void Animator::Advance(float dt) {
    if (!m_controller) return;
    // Done here rather than when the controller is set, so that children added in between are
    // found. It must come before the first WritePose, because it records the rest values that the
    // pose then overwrites.
    if (!m_bindDone) Bind();
    const auto& states = m_controller->states;
    const double step = static_cast<double>(dt) * speed;
    // The component's speed and the state's own speed multiply, and either may be negative.
    // Backward play stops at 0 and does not wrap to the end, even in a looping state.
    m_current.time = std::max(0.0, m_current.time + step * states[m_current.state].speed);
    if (m_inTransition) {
        m_next.time = std::max(0.0, m_next.time + step * states[m_next.state].speed);
        // The blend runs on the size of the step, so it also finishes when the animator plays
        // backward; the speeds of the two states do not affect it. The bound keeps the conversion
        // to float within range.
        m_blendTime += static_cast<float>(std::min(std::abs(step), double(FLT_MAX)));
        // The small allowance absorbs rounding: twelve steps of 1/60 s may add up to slightly less
        // than a blend of 0.2 s and would otherwise need a thirteenth.
        if (m_blendTime + 1e-5f >= m_blendLength) {
            // The new state keeps the time it gathered while blending in, so its motion goes on
            // without a jump.
            m_current = m_next;
            m_inTransition = false;
        }
    }
    // Tested again rather than as an else: the frame that ends a blend may start the next
    // transition. While a blend is still running no transition is tried, so it cannot be
    // interrupted.
    if (!m_inTransition) {
        // At most one transition is taken per frame. The anyState list goes first and, within each
        // list, the earlier entry wins.
        bool taken = false;
        for (const auto& t : m_controller->anyState)
            if ((taken = TryTransition(t, true))) break;
        if (!taken)
            for (const auto& t : states[m_current.state].transitions)
                if (TryTransition(t, false)) break;
    }
    WritePose();
}

// ---- pose ------------------------------------------------------------------------------------------

void Animator::Bind() {
    // Set before the search, so that a missing bone or channel is warned about once and not again
    // on each frame.
    m_bindDone = true;
    m_bound.assign(m_controller->bindings.size(), Bound{});
    for (size_t b = 0; b < m_controller->bindings.size(); ++b) {
        const auto& binding = m_controller->bindings[b];
        Bound& out = m_bound[b];
        GameObject* bone = &gameObject();
        if (!binding.path.empty()) {
            Transform* t = transform().Find(binding.path);
            if (!t) {
                Log::Warning("Animator on '" + gameObject().Name() + "': " + m_controller->file + ": no object at path '" +
                             binding.path + "'");
                // Leaves `ok` false; WritePose passes over this binding while the others play on.
                continue;
            }
            bone = &t->gameObject();
        }
        out.object = bone;
        if (binding.property == Property::Named) {
            // The first component of the bone that knows the name is used, and the channel number
            // it returned is kept, so the frames after this need no search by name.
            for (auto& c : bone->Components()) {
                auto* props = dynamic_cast<AnimatedProperties*>(c.get());
                if (!props) continue;
                const int ch = props->FindAnimatedFloat(binding.name);
                if (ch < 0) continue;
                out.channels = props;
                // The interface pointer alone cannot tell that its component is gone; this
                // reference to the same component is tested before each use of it.
                out.propsRef = c.get();
                out.channel = ch;
                break;
            }
            if (!out.channels) {
                Log::Warning("Animator on '" + gameObject().Name() + "': " + m_controller->file + ": '" + bone->Name() +
                             "' has no animated property '" + binding.name + "'");
                continue;
            }
        }
        // The value found before the animator first writes. A state without a curve for this
        // property shows it, so what another state moved goes back to where it was.
        out.rest = Read(out, binding.property);
        out.ok = true;
    }
}

Vec4 Animator::Read(const Bound& b, Property property) const {
    GameObject* o = b.object.Get();
    if (!o) return Vec4(0.f);
    const Transform& t = o->transform();
    switch (property) {
        case Property::LocalPosition: return Vec4(t.LocalPosition(), 0);
        case Property::LocalRotation: return FromQuat(t.LocalRotation());
        case Property::LocalScale: return Vec4(t.LocalScale(), 0);
        case Property::PositionX: case Property::PositionY: case Property::PositionZ:
            // The distance from PositionX gives the vector's component (PositionY is 1, thus y),
            // so X, Y and Z must stay consecutive in the enum. The scale and Euler cases rely on
            // the same order.
            return Vec4(t.LocalPosition()[static_cast<int>(property) - static_cast<int>(Property::PositionX)], 0, 0, 0);
        case Property::ScaleX: case Property::ScaleY: case Property::ScaleZ:
            return Vec4(t.LocalScale()[static_cast<int>(property) - static_cast<int>(Property::ScaleX)], 0, 0, 0);
        case Property::EulerX: case Property::EulerY: case Property::EulerZ:
            return Vec4(t.LocalEulerAngles()[static_cast<int>(property) - static_cast<int>(Property::EulerX)], 0, 0, 0);
        case Property::Named:
            return b.propsRef ? Vec4(b.channels->GetAnimatedFloat(b.channel), 0, 0, 0) : Vec4(0.f);
    }
    return Vec4(0.f);
}

// Gives the value of one binding in one state. The cursor only moves forward through the state's
// ascending drives, so a caller must ask for bindings in rising order with one cursor per state;
// the whole pose then costs a single pass over the list.
Vec4 Animator::Sample(const StatePlay& p, size_t binding, size_t& cursor) const {
    const auto& s = m_controller->states[p.state];
    while (cursor < s.drives.size() && static_cast<size_t>(s.drives[cursor].first) < binding) ++cursor;
    // This state has no curve for the binding. The cursor stays where it is, since its entry may
    // belong to a later binding.
    if (cursor == s.drives.size() || static_cast<size_t>(s.drives[cursor].first) != binding) return m_bound[binding].rest;
    const int curve = s.drives[cursor].second;
    const float len = s.clip->length;
    double t = p.time;
    // A loop wraps the running time into the clip: time 1.3 in a clip of 0.5 s samples at 0.3.
    // Otherwise the time stops at the clip's length and the last pose is held; a length of 0 also
    // takes that way, as a remainder by zero would be NaN.
    if (s.loop && len > 0.f) t = std::fmod(t, static_cast<double>(len));
    else t = std::min(t, static_cast<double>(len));
    return s.clip->curves[curve].Sample(static_cast<float>(t));
}

void Animator::WritePose() {
    // The weight of the next state, rising linearly with the blend time: 0.05 s into a blend of
    // 0.2 s gives 0.25. Outside a blend it is not used.
    const float w = m_inTransition && m_blendLength > 0.f ? std::min(1.f, m_blendTime / m_blendLength) : 0.f;
    // Two cursors, because the states have different lists of drives. Skipping an unbound property
    // below is harmless, since Sample catches up with the binding it is asked for.
    size_t currentCursor = 0, nextCursor = 0;
    for (size_t b = 0; b < m_bound.size(); ++b) {
        const Bound& bound = m_bound[b];
        if (!bound.ok) continue;
        GameObject* o = bound.object.Get();
        // The bone was destroyed after binding; its reference now reads null and the rest of the
        // pose is still written.
        if (!o) continue;
        const Property property = m_controller->bindings[b].property;
        Vec4 v = Sample(m_current, b, currentCursor);
        if (m_inTransition) {
            const Vec4 to = Sample(m_next, b, nextCursor);
            // Blends from the current state toward the next, rotations along the arc and the rest
            // linearly. A property driven by only one of the two states blends with its rest
            // value.
            v = property == Property::LocalRotation ? FromQuat(glm::slerp(ToQuat(v), ToQuat(to), w)) : v + (to - v) * w;
        }
        Transform& t = o->transform();
        switch (property) {
            case Property::LocalPosition: t.LocalPosition(Vec3(v)); break;
            case Property::LocalRotation: t.LocalRotation(ToQuat(v)); break;
            case Property::LocalScale: t.LocalScale(Vec3(v)); break;
            case Property::PositionX: case Property::PositionY: case Property::PositionZ: {
                // Reads the whole vector, replaces one axis and writes it back, so the other axes
                // keep what other curves or game code gave them.
                Vec3 p = t.LocalPosition();
                p[static_cast<int>(property) - static_cast<int>(Property::PositionX)] = v.x;
                t.LocalPosition(p);
                break;
            }
            case Property::ScaleX: case Property::ScaleY: case Property::ScaleZ: {
                Vec3 s = t.LocalScale();
                s[static_cast<int>(property) - static_cast<int>(Property::ScaleX)] = v.x;
                t.LocalScale(s);
                break;
            }
            case Property::EulerX: case Property::EulerY: case Property::EulerZ: {
                Vec3 e = t.LocalEulerAngles();
                e[static_cast<int>(property) - static_cast<int>(Property::EulerX)] = v.x;
                t.LocalEulerAngles(e);
                break;
            }
            case Property::Named:
                if (bound.propsRef) bound.channels->SetAnimatedFloat(bound.channel, v.x);
                break;
        }
    }
}

// ---- the service -----------------------------------------------------------------------------------

AnimatorManager::AnimatorManager(Engine& engine) : m_engine(engine) { m_active.reserve(64); }

// Animators may outlive the service; clearing their back pointer keeps their destructors from
// calling into a manager that is gone.
AnimatorManager::~AnimatorManager() {
    for (Animator* a : m_active) {
        a->m_manager = nullptr;
        a->m_listIndex = -1;
    }
}

// Null when no engine exists, so the callers above test it before using the cache or the list.
AnimatorManager* AnimatorManager::Current() {
    if (!Engine::HasCurrent()) return nullptr;
    return Engine::Current().Animation();
}

// An animator is in at most one list, once: adding it again does nothing, and coming from another
// manager it leaves that one first. Its index is stored so that Remove needs no search.
void AnimatorManager::Add(Animator& a) {
    if (a.m_manager == this) return;
    if (a.m_manager) a.m_manager->Remove(a);
    a.m_manager = this;
    a.m_listIndex = static_cast<int>(m_active.size());
    m_active.push_back(&a);
}

void AnimatorManager::Remove(Animator& a) {
    if (a.m_manager != this || a.m_listIndex < 0) return;
    const size_t i = static_cast<size_t>(a.m_listIndex);
    // The last entry fills the gap, so removal takes constant time but changes the order of the
    // list. If the animator is itself the last one, these lines write it onto itself, which is why
    // its own index is cleared only afterwards.
    m_active[i] = m_active.back();
    m_active[i]->m_listIndex = static_cast<int>(i);
    m_active.pop_back();
    a.m_manager = nullptr;
    a.m_listIndex = -1;
}

void AnimatorManager::Update(float dt) {
    // The size is read again on each round, so an animator added while another advances still gets
    // its step in this call.
    for (size_t i = 0; i < m_active.size(); ++i) m_active[i]->Advance(dt);
}

// Cached files are known by path alone, and the same path may hold something else in another
// library, so a change of library empties both caches. Animators keep their controllers through
// their own shared pointers.
void AnimatorManager::CheckLibrary() {
    if (m_cacheLibrary == m_engine.Library()) return;
    m_controllers.clear();
    m_clips.clear();
    m_cacheLibrary = m_engine.Library();
}

std::shared_ptr<const AnimatorController> AnimatorManager::LoadController(const std::string& path) {
    CheckLibrary();
    if (auto it = m_controllers.find(path); it != m_controllers.end()) return it->second;
    if (!m_cacheLibrary) throw SceneError(path + ": no scene library to read the controller from");
    // Parsing comes back to LoadClip for the clips named by path, so controllers that name the
    // same clip file share one clip. A parse that throws leaves nothing in the cache, and the next
    // request tries again.
    auto c = AnimatorController::Parse(m_cacheLibrary->ReadText(path), path, m_cacheLibrary);
    m_controllers.emplace(path, c);
    return c;
}

std::shared_ptr<const AnimationClip> AnimatorManager::LoadClip(const std::string& path) {
    CheckLibrary();
    if (auto it = m_clips.find(path); it != m_clips.end()) return it->second;
    if (!m_cacheLibrary) throw SceneError(path + ": no scene library to read the clip from");
    // Stored only once parsed, as with controllers. Sharing the result between animators works
    // because a clip is const and the playing time lives in each Animator.
    auto clip = AnimationClip::Parse(m_cacheLibrary->ReadText(path), path);
    m_clips.emplace(path, clip);
    return clip;
}

// ---- registration ----------------------------------------------------------------------------------

void RegisterAnimationComponents() {
    Easing::RegisterNames();
    // Only the controller reference and the speed are registered as fields; parameter values,
    // state times and bindings are left out, being rebuilt by Reset and Bind.
    SG_REGISTER_COMPONENT(Animator, [](auto& t) {
        t.Field("controller", &Animator::controller);
        t.Field("speed", &Animator::speed);
        t.Op("SetTrigger", &Animator::SetTriggerOp);
        t.Op("ResetTrigger", &Animator::ResetTriggerOp);
    });
}

}  // namespace Platform
