#pragma once
// The engine: owns every scene object and component (its object store), the frame loop, time,
// sequences (its sequence runner), scenes and the services (physics, input, animation, tweens, audio,
// rendering) that plug into the frame. One engine is current at a time; the static facades (Time,
// SceneManager, Prefs, Object, ...) reach it. Game code never includes this header, only those
// facades' own (engine/core/Time.h, engine/core/Objects.h, engine/scene/Scenes.h, the Prefs and
// AnalyticsEvents facades in engine/store/); the engine layer, the app and the tests do. The
// store's and the runner's own headers (engine/core/internal/, engine/render/internal/) are the
// engine layer's alone.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/FunctionRef.h"
#include "engine/core/GameObject.h"
#include "engine/core/Objects.h"
#include "engine/core/Services.h"
#include "engine/core/Signal.h"
#include "engine/render/Debug.h"
#include "engine/scene/Scenes.h"

namespace Platform {

class Analytics;
class AnimatorManager;
class AudioSystem;
class BulletWorld;
class EventSystem;
class InputSystem;
class ObjectStore;
class PrefsStore;
struct RandomState;
struct RenderState;
class SceneLibrary;
class SequenceRunner;
class TweenManager;
struct Template;

// Frame and physics-step time. Inside a physics step DeltaTime() is the fixed step.
struct TimeState {
    double time = 0.0;           // scaled seconds since start
    double unscaledTime = 0.0;
    double fixedTime = 0.0;      // scaled time of the last physics step
    float deltaTime = 0.f;       // scaled, of this frame
    float unscaledDeltaTime = 0.f;
    float timeScale = 1.f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.f / 3.f;
    uint64_t frameCount = 0;
    uint64_t fixedStepCount = 0;
    bool inFixedStep = false;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool HasCurrent();

    // ---- objects ------------------------------------------------------------------------
    // A new, active, empty object in the active scene (under `parent` when given).
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    // A copy of `original` (and its descendants and components) at a world pose, under `parent` if
    // given. References inside the copied tree are remapped to the copies. The copy is active if the
    // original is active (templates: if the template root is marked active).
    GameObject* Instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                            Transform* parent = nullptr);
    GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
    GameObject* Instantiate(const Template& tmpl, const Vec3& position, const Quat& rotation,
                            Transform* parent = nullptr);
    // Destroys at the end of this frame, or once `delay` scaled seconds have passed.
    void Destroy(GameObject* obj, float delay = 0.f);
    void Destroy(Component* comp);
    // Destroys at once (lifecycle calls included). Not for use inside per-frame dispatch of the object.
    void DestroyImmediate(GameObject* obj);
    // The object (a root) survives scene loads.
    void DontDestroyOnLoad(GameObject* obj);

    // Every component of type T on live (active) objects, or on all objects, in hierarchy order of
    // the loaded scenes (survivors first).
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    // The first active object with this name, or with this tag.
    GameObject* Find(std::string_view name) const;
    GameObject* FindWithTag(std::string_view tag) const;
    // Calls `visit` with every component not being destroyed, in the order above, until it answers
    // false.
    void VisitComponents(bool includeInactive, FunctionRef<bool(Component&)> visit) const;
    // Roots of the loaded scenes (survivors first), in order.
    std::vector<GameObject*> Roots() const;
    // The same into `out` (cleared first), for per-frame walks that keep their storage.
    void RootsInto(std::vector<GameObject*>& out) const;

    // ---- the frame -------------------------------------------------------------------------
    // Runs one frame of `unscaledDelta` seconds. The whole frame order lives here.
    void Frame(double unscaledDelta);
    TimeState& Time() { return m_time; }
    const TimeState& Time() const { return m_time; }

    // ---- scenes ------------------------------------------------------------------------------
    // The build list and scene/template files; set before loading any scene.
    void SetSceneLibrary(std::shared_ptr<SceneLibrary> lib);
    SceneLibrary* Library() const { return m_library.get(); }
    // Requests a load at the end of this frame (or, outside a frame, at the end of the next one).
    void LoadScene(int buildIndex);
    void LoadScene(std::string_view name);
    // Loads now; throws SceneError on bad scene data, leaving the open scene as it was.
    void LoadSceneNow(int buildIndex);
    Scene ActiveScene() const { return m_activeScene; }
    int SceneCountInBuildSettings() const;
    Signal<Scene> sceneLoaded;

    // ---- services ------------------------------------------------------------------------------
    // The engine's own subsystems, made with it. Input and physics may be replaced before the first
    // frame (a window's pointer, a physics world sized for a bench); the renderer and the wall clock
    // are the seams the window backend fills.
    void InstallPhysics(std::unique_ptr<BulletWorld> s);
    void InstallInput(std::unique_ptr<InputSystem> s);
    void InstallRenderer(std::unique_ptr<RenderService> s);
    void InstallWallClock(std::unique_ptr<WallClock> c);
    BulletWorld* Physics() const { return m_physics.get(); }
    InputSystem* Input() const { return m_input.get(); }
    AnimatorManager* Animation() const { return m_animation.get(); }
    TweenManager* Tweens() const { return m_tweens.get(); }
    RenderService* Renderer() const { return m_renderer.get(); }
    AudioSystem* Audio() const { return m_audio.get(); }
    // The UI's event system: pointer events, submit and cancel, fed from the input each frame.
    EventSystem& Events() const { return *m_events; }
    WallClock& Clock() const { return *m_wallClock; }

    void SetPrefs(std::unique_ptr<PrefsStore> prefs);
    PrefsStore& GetPrefs() const;
    void SetAnalytics(std::unique_ptr<Analytics> a);
    Analytics& GetAnalytics() const;

    // Runs `fn` on the main thread once `ms` milliseconds of wall-clock time have passed, unless the
    // owner (when given) is gone by then.
    void DelayRealtime(int ms, std::function<void()> fn, Id owner = {});

    // Application events. Losing the focus silences every sound (the desktop frame loop also stops
    // running frames); regaining it resumes what was playing. Telling the engine what it already
    // knows does nothing.
    void SetFocus(bool hasFocus);
    bool HasFocus() const { return m_hasFocus; }
    void Quit();
    bool QuitRequested() const { return m_quitRequested; }
    // Frames per second the window aims for (-1: as fast as the display shows them, see
    // FrameHoldSeconds in engine/sdl/Desktop.h). Headless runs ignore it: their frames are
    // simulated.
    int targetFrameRate = -1;
    // Debug shapes (a development aid): lines of this frame, gathered only while on.
    bool drawDebugShapes = false;
    std::vector<DebugLine> debugLines;

    // The UTC clock in Unix seconds; tests may replace it.
    std::function<int64_t()> utcNow = [] { return UtcNowSeconds(); };

    // ---- engine-internal parts (their headers are in engine/core/internal/) --------------------------
    ObjectStore& Store() const { return *m_store; }
    SequenceRunner& Sequences() const { return *m_sequences; }
    // The screen's size, the cameras and the shader globals' values of this engine.
    RenderState& Render() const { return *m_render; }
    // This engine's random generator (the Random facade's), started from a copy of the start one.
    RandomState& Randoms() const { return *m_random; }

private:
    struct RealtimeDelay {
        double due;
        Id owner;
        bool hasOwner;
        std::function<void()> fn;
    };

    void RunRealtimeDelays();
    void PerformSceneLoad(int buildIndex);
    // VisitComponents over one object and its descendants; false once `visit` asked to stop.
    static bool VisitTree(const GameObject& o, bool includeInactive, FunctionRef<bool(Component&)> visit);

    TimeState m_time;
    // The runner before the store: the store stops an object's sequences as it goes.
    std::unique_ptr<SequenceRunner> m_sequences;
    std::unique_ptr<ObjectStore> m_store;
    std::vector<RealtimeDelay> m_realtimeDelays;
    std::unique_ptr<RenderState> m_render;
    std::unique_ptr<RandomState> m_random;

    Scene m_activeScene;
    bool m_loadRequested = false;
    int m_requestedIndex = -1;
    bool m_quitRequested = false;
    bool m_hasFocus = true;

    std::shared_ptr<SceneLibrary> m_library;
    std::unique_ptr<BulletWorld> m_physics;
    std::unique_ptr<InputSystem> m_input;
    std::unique_ptr<EventSystem> m_events;
    std::unique_ptr<AnimatorManager> m_animation;
    std::unique_ptr<TweenManager> m_tweens;
    std::unique_ptr<RenderService> m_renderer;
    std::unique_ptr<AudioSystem> m_audio;
    std::unique_ptr<WallClock> m_wallClock;
    std::unique_ptr<PrefsStore> m_prefs;
    std::unique_ptr<Analytics> m_analytics;

    Engine* m_previous = nullptr;
};

// ---- templates -----------------------------------------------------------------------------

template <class T>
std::vector<T*> Engine::FindObjectsOfType(bool includeInactive) const {
    return ComponentsOfType<T>([&](FunctionRef<bool(Component&)> v) { VisitComponents(includeInactive, v); });
}

template <class T>
T* Engine::FindObjectOfType(bool includeInactive) const {
    return FirstComponentOfType<T>([&](FunctionRef<bool(Component&)> v) { VisitComponents(includeInactive, v); });
}

}  // namespace Platform
