#pragma once
// Tweens: values (a transform's position, rotation or scale, or any float, 2-vector, 3-vector or
// colour reached through a getter and a setter) driven from where they are to a target over a
// duration, eased, optionally delayed and looped, advanced by the frame loop with scaled time.
//
//   Tweens::Scale(board.transform(), Vec3(0.f), 0.2f)
//       .SetEase(Ease::InOutSine)
//       .SetLoops(2, LoopType::Yoyo)
//       .OnComplete([this] { SwitchPhase(); });
//
// Every tween belongs to a target (a scene object or a component). A tween whose target has been
// destroyed ends silently, without its completion callback. Any number of tweens may run on one
// target side by side; where they drive the same value, the one started last writes last.
//
// Timing: a tween started during a frame's per-frame work first advances in the next frame, so a
// tween of duration d started at game time T completes in the frame whose time reaches T + d.
// The start value of a "to" tween is read when it starts running, after its delay; From(value)
// sets the start value instead and applies it at once.
#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/animation/Easing.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/SlotTable.h"

namespace Platform {

// The bounds of an authored tween, for the components that author one (the scene check refuses
// values outside): a pass shorter than 10 ms is seen at no frame rate, and one far shorter cannot
// be stepped through at all; an hour is longer than any scene plays; past a million passes a
// count is endless in practice (-1 says so).
inline constexpr float kMinTweenSeconds = 0.01f;
inline constexpr float kMaxTweenSeconds = 3600.f;
inline constexpr int kMaxTweenLoops = 1000000;

class Engine;
class Component;
class GameObject;
class Transform;

// What a tween belongs to: a scene object, a component, or nothing (the tween then ends only by
// completing or being killed).
struct TweenTarget {
    enum Kind : uint8_t { None, Object, ComponentTarget };
    TweenTarget() = default;
    TweenTarget(std::nullptr_t) {}
    TweenTarget(const GameObject* obj);
    TweenTarget(const GameObject& obj) : TweenTarget(&obj) {}
    TweenTarget(const ObjRef& ref) : id(ref.GetId()), kind(ref.GetId().IsNull() ? None : Object) {}
    TweenTarget(const Transform& t);
    TweenTarget(const Component* comp);
    TweenTarget(const Component& comp) : TweenTarget(&comp) {}
    template <class T>
    TweenTarget(const Ref<T>& ref) : id(ref.GetId()), kind(ref.GetId().IsNull() ? None : ComponentTarget) {}

    Id id;
    Kind kind = None;
};

// A handle to one tween, to configure it while it runs. Reads as inactive (and every call is a
// no-op) once the tween has completed, been killed or lost its target. Copies name the same tween.
class TweenHandle {
public:
    TweenHandle() = default;

    // The easing of every pass (OutQuad unless set).
    TweenHandle& SetEase(Ease ease);
    // Number of passes (-1: for ever; 0 and 1: a single pass) and how they follow each other.
    TweenHandle& SetLoops(int count, LoopType type = LoopType::Restart);
    // Seconds before the tween starts running (and reads its start value).
    TweenHandle& SetDelay(float seconds);
    // Runs on unscaled time (unaffected by the time scale) instead of scaled time.
    TweenHandle& SetIgnoreTimeScale(bool ignore = true);
    // The start value, applied at once. The overload must match the tweened value's kind: a float,
    // a 2-vector, a 3-vector (positions, scales, and Euler angles for rotations) or a colour.
    TweenHandle& From(float value);
    TweenHandle& From(const Vec2& value);
    TweenHandle& From(const Vec3& value);
    TweenHandle& From(const Color& value);
    // Called once after the last pass (never for a tween that is killed or loses its target).
    TweenHandle& OnComplete(std::function<void()> fn);
    // Called as each pass but the last ends (once per pass, also when a long step ends several),
    // in the update that ends it: the turning point of a yoyo, say.
    TweenHandle& OnStepComplete(std::function<void()> fn);

    // Ends the tween now; with `complete` it first jumps to its end value and calls its callback.
    void Kill(bool complete = false);
    void Pause();
    void Play();
    // Running (possibly still in its delay or paused), not completed, killed or without its target.
    bool IsActive() const;
    bool IsPlaying() const;
    // Passes completed so far.
    int CompletedLoops() const;

    explicit operator bool() const { return IsActive(); }
    uint32_t Slot() const { return m_slot; }
    uint32_t Generation() const { return m_generation; }

private:
    friend class TweenManager;
    TweenHandle(uint32_t slot, uint32_t generation) : m_slot(slot), m_generation(generation) {}
    uint32_t m_slot = 0;  // slot index + 1; 0 is no tween
    uint32_t m_generation = 0;
};

// The engine's tween service: owns every running tween in contiguous storage and advances them in
// the frame (after the animation state machines). Installed by default in every engine.
class TweenManager {
public:
    // What a tween drives. The transform kinds read and write their target object's transform; the
    // value kinds go through a getter and a setter.
    enum class Kind : uint8_t { Position, LocalPosition, Rotation, LocalRotation, LocalScale, LookAt, Float, Vector2, Vector3, Color };

    using Getter = std::function<Vec4()>;
    using Setter = std::function<void(const Vec4&)>;

    explicit TweenManager(Engine& engine);
    ~TweenManager();

    // The tween manager of the current engine (throws std::logic_error when another kind of tween
    // service is installed there).
    static TweenManager& Current();

    void Update(float dt, float unscaledDt);

    // A tween of a transform toward `end` (a position or scale, or for rotations Euler angles in
    // degrees; for LookAt a world point, with `up` as the up direction).
    TweenHandle StartTransform(Kind kind, Transform& t, const Vec3& end, float duration, const Vec3& up = Vec3(0, 1, 0));
    // A tween of a value through a getter and a setter; `end` holds the value's components.
    TweenHandle StartValue(Kind kind, TweenTarget owner, Getter get, Setter set, const Vec4& end, float duration);

    // Ends every tween of a target (optionally completing them first); returns how many.
    int Kill(TweenTarget target, bool complete = false);
    void KillAll();
    // Tweens still running (killed ones wait for the next update to leave the storage).
    int ActiveCount() const;
    int ActiveCount(TweenTarget target) const;

    // ---- used by TweenHandle --------------------------------------------------------------------
    void SetEase(TweenHandle h, Ease e);
    void SetLoops(TweenHandle h, int count, LoopType type);
    void SetDelay(TweenHandle h, float seconds);
    void SetIgnoreTimeScale(TweenHandle h, bool ignore);
    void SetFrom(TweenHandle h, const Vec4& value, int components);
    void SetOnComplete(TweenHandle h, std::function<void()> fn);
    void SetOnStepComplete(TweenHandle h, std::function<void()> fn);
    void Kill(TweenHandle h, bool complete);
    void SetPaused(TweenHandle h, bool paused);
    bool IsActive(TweenHandle h) const;
    bool IsPlaying(TweenHandle h) const;
    int CompletedLoops(TweenHandle h) const;

private:
    enum Flags : uint8_t {
        kBegun = 1,    // past its delay, start value read
        kFromSet = 2,  // start value given by From
        kDead = 4,     // completed, killed or target gone; leaves the storage at the next update
        kPaused = 8,
        kUnscaled = 16,
    };
    // The per-frame part of a tween; kept small so that the update walks memory in order.
    struct Hot {
        Vec4 start{0.f};
        Vec4 end{0.f};
        Id target;
        float elapsed = 0.f;   // seconds into the current pass
        float delay = 0.f;     // seconds still to wait
        float duration = 0.f;
        int32_t loops = 1;     // passes in all; -1 for ever
        int32_t loopIndex = 0; // passes completed
        uint32_t slot = 0;
        uint32_t bornFrame = 0;
        Kind kind = Kind::Float;
        Ease ease = kDefaultEase;
        LoopType loopType = LoopType::Restart;
        uint8_t flags = 0;
        TweenTarget::Kind targetKind = TweenTarget::None;
        Setter set;
    };
    // The rarely touched part, index for index beside the hot part.
    struct Cold {
        Getter get;
        std::function<void()> onComplete;
        std::function<void()> onStepComplete;
        Vec3 up{0, 1, 0};
    };

    TweenHandle Add(Hot hot, Cold cold);
    int DenseOf(TweenHandle h) const;  // -1 when the handle names no live tween
    bool TargetAlive(const Hot& t) const;
    Transform* TargetTransform(const Hot& t) const;
    void Begin(size_t i);
    void Write(size_t i, const Vec4& value);
    Vec4 ValueAt(const Hot& t, float eased) const;
    static bool Backward(const Hot& t);
    void AdvanceLoop(Hot& t);
    void WriteFinal(size_t i);
    void Finish(size_t i, bool withCallback);
    void Compact();

    Engine& m_engine;
    std::vector<Hot> m_hot;
    std::vector<Cold> m_cold;
    // Where a handle's tween sits in the storage (its index in m_hot and m_cold).
    SlotTable<uint32_t> m_slots;
    int m_deadCount = 0;
};

// Starting tweens: the calls a game makes.
struct Tweens {
    // World and local position.
    static TweenHandle Move(Transform& t, const Vec3& to, float duration);
    static TweenHandle LocalMove(Transform& t, const Vec3& to, float duration);
    // World and local rotation to Euler angles in degrees, along the shortest arc.
    static TweenHandle Rotate(Transform& t, const Vec3& eulerTo, float duration);
    static TweenHandle LocalRotate(Transform& t, const Vec3& eulerTo, float duration);
    // Local scale (uniform for the float form).
    static TweenHandle Scale(Transform& t, const Vec3& to, float duration);
    static TweenHandle Scale(Transform& t, float to, float duration);
    // Turns the forward axis toward a world point (the rotation to reach is fixed when the tween
    // starts), keeping `up` as close to up as possible.
    static TweenHandle LookAt(Transform& t, const Vec3& worldPoint, float duration, const Vec3& up = Vec3(0, 1, 0));

    // Any float, 2-vector, 3-vector or colour through a getter and a setter; `owner` is what the
    // value belongs to (the tween ends with it). A camera's field of view, an image's fill amount
    // or alpha and a layout rectangle's position are tweened this way with their component as owner.
    template <class G, class S>
        requires std::invocable<S, float> && std::convertible_to<std::invoke_result_t<G>, float>
    static TweenHandle Float(TweenTarget owner, G getter, S setter, float to, float duration) {
        return TweenManager::Current().StartValue(
            TweenManager::Kind::Float, owner, [g = std::move(getter)]() { return Vec4(static_cast<float>(g()), 0, 0, 0); },
            [s = std::move(setter)](const Vec4& v) { s(v.x); }, Vec4(to, 0, 0, 0), duration);
    }
    template <class G, class S>
        requires std::invocable<S, Platform::Vec2> && std::convertible_to<std::invoke_result_t<G>, Platform::Vec2>
    static TweenHandle Vector2(TweenTarget owner, G getter, S setter, const Platform::Vec2& to, float duration) {
        return TweenManager::Current().StartValue(
            TweenManager::Kind::Vector2, owner, [g = std::move(getter)]() { const Platform::Vec2 v = g(); return Vec4(v.x, v.y, 0, 0); },
            [s = std::move(setter)](const Vec4& v) { s(Platform::Vec2(v.x, v.y)); }, Vec4(to.x, to.y, 0, 0), duration);
    }
    template <class G, class S>
        requires std::invocable<S, Platform::Vec3> && std::convertible_to<std::invoke_result_t<G>, Platform::Vec3>
    static TweenHandle Vector3(TweenTarget owner, G getter, S setter, const Platform::Vec3& to, float duration) {
        return TweenManager::Current().StartValue(
            TweenManager::Kind::Vector3, owner, [g = std::move(getter)]() { const Platform::Vec3 v = g(); return Vec4(v, 0); },
            [s = std::move(setter)](const Vec4& v) { s(Platform::Vec3(v)); }, Vec4(to, 0), duration);
    }
    template <class G, class S>
        requires std::invocable<S, Platform::Color> && std::convertible_to<std::invoke_result_t<G>, Platform::Color>
    static TweenHandle Color(TweenTarget owner, G getter, S setter, const Platform::Color& to, float duration) {
        return TweenManager::Current().StartValue(
            TweenManager::Kind::Color, owner,
            [g = std::move(getter)]() { const Platform::Color c = g(); return Vec4(c.r, c.g, c.b, c.a); },
            [s = std::move(setter)](const Vec4& v) { s(Platform::Color(v.x, v.y, v.z, v.w)); },
            Vec4(to.r, to.g, to.b, to.a), duration);
    }
    // A float from a given start to an end, handed to `setter` each frame (no getter needed).
    template <class S>
        requires std::invocable<S, float>
    static TweenHandle Value(TweenTarget owner, float from, float to, float duration, S setter) {
        return Float(owner, [from] { return from; }, std::move(setter), to, duration);
    }

    // Ends every tween of a target; returns how many.
    static int Kill(TweenTarget target, bool complete = false);
    static int ActiveCount(TweenTarget target);
};

}  // namespace Platform
