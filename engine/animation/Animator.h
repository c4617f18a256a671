#pragma once
// Animation state machines: an authored controller (parameters, states playing clips, transitions
// between them) run by an Animator component on a scene object, and the clips it plays (keyframed
// local positions, rotations and scales of bones found by path under the animator's object, and
// named float properties such as a UI element's alpha).
//
// ---- controller files (JSON, under the assets folder, e.g. animation/runner.controller.json) ----
//
//   {
//     "parameters": [ {"name": "Run", "type": "bool", "default": false},
//                     {"name": "Trip", "type": "trigger"} ],
//     "defaultState": "Idle",                         // optional: the first state otherwise
//     "states": [
//       {"name": "Idle", "clip": "animation/idle.clip.json", "speed": 1, "loop": true,
//        "transitions": [
//          {"to": "Run", "conditions": [{"param": "Run", "value": true}], "blend": 0.1} ]},
//       {"name": "Run", "clip": "animation/run.clip.json", "loop": true, "transitions": [...]},
//       {"name": "Trip", "clip": {"length": 0.5, "curves": [...]},   // a clip may also be inline
//        "transitions": [ {"to": "Run", "exitTime": 1.0, "blend": 0.2} ]}
//     ],
//     "anyState": [ {"to": "Dance", "conditions": [{"param": "Dance"}]} ]
//   }
//
//   parameters   "type" is "bool" (optional "default", false unless given) or "trigger".
//   states       "name" (unique), "clip" (a clip file path, an inline clip, or absent: a state without
//                a clip lasts one second and writes nothing), "speed" (default 1), "loop" (default
//                false), "transitions" (default none).
//   transitions  "to" (a state name); "conditions": every one must hold: {"param": P, "value": V} for a
//                bool, {"param": P} for a trigger (set); "exitTime": the transition may be taken only
//                once the state's normalized time has reached this value (a transition needs
//                conditions, an exit time or both); "blend": seconds of cross-fade (default 0);
//                in "anyState" only, "toSelf": may restart the current state (default false).
//   Numbers are bounded: a state's speed from -1000 to 1000; key times, clip lengths, exit times and
//   blends from 0 to 1000000; key values from -1000000 to 1000000. Others are refused, naming the field.
//   Each update the any-state transitions are tried first, then the current state's, in file order;
//   the first that holds is taken and consumes the triggers of its conditions. A trigger that no
//   transition takes stays set until one does (or until ResetTrigger). While a blend runs no other
//   transition is taken. Only layer 0 exists.
//
// ---- clip files (JSON, e.g. animation/run.clip.json) ---------------------------------------------
//
//   { "length": 0.8,                                  // optional: the last key's time otherwise
//     "curves": [
//       {"path": "Hips/Thigh.L", "property": "localRotation", "keys": [[0, 30,0,0], [0.4, -30,0,0], [0.8, 30,0,0]]},
//       {"path": "Hips", "property": "localPosition", "keys": [[0, 0,1,0], [0.4, 0,1.1,0]]},
//       {"path": "", "property": "alpha", "keys": [[0, 0], [0.25, 1]]} ] }
//
//   "path": the bone, a path of child names under the animator's object ("" is the object itself).
//   "property": "localPosition", "localRotation" (Euler angles in degrees, blended along the shortest
//   arc), "localScale" (three numbers per key), or a float: "localPosition.x" (y, z),
//   "localScale.x" (y, z), "localEulerAngles.x" (y, z), or a named float channel of a component of
//   the bone that implements AnimatedProperties (a UI element's "alpha", "scale", ...).
//   "keys": [time, value...] in ascending time, linear in between, held before the first and after
//   the last. Properties animated by any clip of a controller are written in every state: a clip
//   without a curve for one writes the value that property had when the animator first played.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/animation/AnimatedProperties.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/scene/Registry.h"

namespace Platform {

class Engine;
class SceneLibrary;

// One clip: keyframed curves, each for a property of a bone by path.
struct AnimationClip {
    enum class Property : uint8_t {
        LocalPosition, LocalRotation, LocalScale,  // three components (rotations stored as a quaternion)
        PositionX, PositionY, PositionZ, ScaleX, ScaleY, ScaleZ, EulerX, EulerY, EulerZ,
        Named,  // a float channel of an AnimatedProperties component
    };
    // The keys of one property of one bone.
    struct Curve {
        std::string path;
        Property property = Property::LocalPosition;
        std::string name;  // the channel name of a Named property, or the property text
        std::vector<float> times;
        std::vector<Vec4> values;  // quaternions as (x, y, z, w)
        Vec4 Sample(float time) const;
    };
    std::string file;  // where it came from, for messages
    float length = 0.f;
    std::vector<Curve> curves;

    // Reads a clip file's text; throws SceneError naming `fileName` and the field.
    static std::shared_ptr<const AnimationClip> Parse(const std::string& text, const std::string& fileName);
};

// An authored state machine; shared, read-only, by every animator that plays it.
struct AnimatorController {
    // A bool or a trigger, by name.
    struct Parameter {
        std::string name;
        bool trigger = false;
        bool defaultValue = false;
    };
    // A bool that must have a value, or a trigger that must be set.
    struct Condition {
        int parameter = 0;
        bool value = true;  // for a trigger: set
    };
    // A way from one state (or from any state) to another.
    struct Transition {
        int to = 0;
        std::vector<Condition> conditions;
        bool hasExitTime = false;
        float exitTime = 0.f;
        float blend = 0.f;
        bool toSelf = false;
    };
    // A property of a bone that some clip of this controller animates.
    struct Binding {
        std::string path;
        AnimationClip::Property property;
        std::string name;
    };
    // A clip played at a speed, once or looping, with the transitions that leave it.
    struct State {
        std::string name;
        std::shared_ptr<const AnimationClip> clip;
        float speed = 1.f;
        bool loop = false;
        std::vector<Transition> transitions;
        // The bindings its clip drives, as (binding, curve of the clip) in ascending binding order;
        // any other binding holds its rest value in this state. Sparse, so that a controller's size
        // grows with its states and curves, not with their product.
        std::vector<std::pair<int, int>> drives;
        float Length() const { return clip && clip->length > 0.f ? clip->length : 1.f; }
    };

    std::string file;
    std::vector<Parameter> parameters;
    std::vector<State> states;
    std::vector<Transition> anyState;
    std::vector<Binding> bindings;
    int defaultState = 0;
    std::map<std::string, int, std::less<>> stateIndex;      // name -> index into states
    std::map<std::string, int, std::less<>> parameterIndex;  // name -> index into parameters

    // By name; -1 when there is none.
    int FindState(std::string_view name) const;
    int FindParameter(std::string_view name) const;

    // Reads a controller from its JSON text. Clip paths are read through `library` (inline clips
    // need none). Throws SceneError naming the file and the field.
    static std::shared_ptr<const AnimatorController> Parse(const std::string& text, const std::string& fileName,
                                                           const SceneLibrary* library);
};

// The current (or next) state of an animator's layer.
struct AnimatorStateInfo {
    std::string name;
    // Time in the state over the clip's length: passes 1 at the end of a state played once (and
    // goes on growing) and grows by 1 per cycle of a looping one.
    float normalizedTime = 0.f;
    float length = 0.f;  // seconds of one cycle at speed 1
    float speed = 1.f;
    bool loop = false;
    bool IsName(std::string_view n) const { return name == n; }
};

// An authored controller reference: the file path text in scene data, the loaded controller in
// memory. Reading the field loads (and caches) the file, so a bad controller refuses the scene.
struct AnimatorControllerRef {
    std::string path;
    std::shared_ptr<const AnimatorController> controller;
};

template <>
struct FieldTraits<AnimatorControllerRef> {
    static void Read(AnimatorControllerRef& v, const FieldValue& j, const ReadContext& c);
    static void Copy(const AnimatorControllerRef& s, AnimatorControllerRef& d, const CloneMap&) { d = s; }
};

class AnimatorManager;

// Plays an animator controller on its scene object. Disabled (or on an inactive object), it holds
// its pose and its time stands still; enabled again, it goes on from where it was.
class Animator : public Component {
public:
    // Authored: the controller file, and the playback speed multiplying every state's own speed.
    AnimatorControllerRef controller;
    float speed = 1.f;

    // Loads a controller by asset path through the engine's scene library (cached); throws
    // SceneError on a bad or missing file. Restarts in the default state.
    void Controller(const std::string& path);
    void Controller(std::shared_ptr<const AnimatorController> c);
    const AnimatorController* Controller() const { return m_controller.get(); }

    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    // Whether a trigger is set and waiting for a transition to take it.
    bool IsTriggerSet(std::string_view name) const;
    // Scene-data bindable forms.
    void SetTriggerOp(const std::string& name) { SetTrigger(name); }
    void ResetTriggerOp(const std::string& name) { ResetTrigger(name); }

    // The current state of a layer (only layer 0 exists). During a blend this is the state being
    // left; GetNextStateInfo gives the one being entered.
    AnimatorStateInfo GetCurrentStateInfo(int layer) const;
    AnimatorStateInfo GetNextStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    // Jumps to a state at once (no blend) at a normalized time.
    void Play(std::string_view state, float normalizedTime = 0.f);

    // One step of `dt` seconds (the animation service calls it each frame while enabled).
    void Advance(float dt);

    ~Animator() override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AnimatorManager;
    // A controller binding resolved on this animator's bones, with the value it had at first play.
    struct Bound {
        ObjRef object;
        AnimatedProperties* channels = nullptr;  // valid while propsRef resolves
        Ref<Component> propsRef;
        int channel = -1;
        Vec4 rest{0.f};
        bool ok = false;
    };
    // A state being played and how far.
    struct StatePlay {
        int state = -1;
        double time = 0.0;  // seconds into the state, at its speed
    };

    void Sync();  // adopts a controller assigned through the authored field
    void Reset();
    void Bind();
    bool TryTransition(const AnimatorController::Transition& t, bool fromAnyState);
    bool Holds(const AnimatorController::Transition& t, bool fromAnyState) const;
    void Take(const AnimatorController::Transition& t);
    float Normalized(const StatePlay& p) const;
    // The value of `binding` in a state; `cursor` walks the state's drives as bindings ascend.
    Vec4 Sample(const StatePlay& p, size_t binding, size_t& cursor) const;
    Vec4 Read(const Bound& b, AnimationClip::Property property) const;
    void WritePose();
    AnimatorStateInfo Info(const StatePlay& p) const;
    bool WarnNoController() const;

    std::shared_ptr<const AnimatorController> m_controller;
    std::vector<uint8_t> m_values;  // per parameter: the bool's value, or a trigger's set flag
    std::vector<Bound> m_bound;
    bool m_bindDone = false;
    StatePlay m_current;
    StatePlay m_next;
    float m_blendTime = 0.f;
    float m_blendLength = 0.f;
    bool m_inTransition = false;
    mutable bool m_warnedNoController = false;
    AnimatorManager* m_manager = nullptr;
    int m_listIndex = -1;
};

// The engine's animation service: advances every enabled animator on an active object each frame
// (before the tweens), and caches loaded controllers and clips by path. Installed by default.
class AnimatorManager {
public:
    explicit AnimatorManager(Engine& engine);
    ~AnimatorManager();
    // The animator manager of the current engine, or null when another service is installed.
    static AnimatorManager* Current();

    void Update(float dt);
    int ActiveCount() const { return static_cast<int>(m_active.size()); }

    // A controller or clip by asset path, loaded once; throws SceneError.
    std::shared_ptr<const AnimatorController> LoadController(const std::string& path);
    std::shared_ptr<const AnimationClip> LoadClip(const std::string& path);

    void Add(Animator& a);
    void Remove(Animator& a);

private:
    void CheckLibrary();
    Engine& m_engine;
    std::vector<Animator*> m_active;
    const SceneLibrary* m_cacheLibrary = nullptr;
    std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> m_controllers;
    std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>> m_clips;
};

// Loads one clip by path through a library, through the current animator manager's cache when
// there is one.
std::shared_ptr<const AnimationClip> LoadAnimationClip(const SceneLibrary* library, const std::string& path);

// Registers the Animator component and the tween enumerations for scene data.
void RegisterAnimationComponents();

}  // namespace Platform
