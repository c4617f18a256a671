/*
 * Creates tweens, advances them once per Update and retires them. Handles hold a slot and
 * generation and forward to the current engine's manager, which looks up the tween's place in two
 * parallel arrays: m_hot for what stepping needs, m_cold for the getter, up vector and callbacks.
 * Update waits out the delay, lets Begin capture the start value, then writes eased values until
 * the last pass ends. Ending a tween merely marks it dead; Compact, at the end of Update, removes
 * the entries and repairs the slot table. User callbacks can add tweens and so move the arrays,
 * which is why code running them must fetch its references again.
 */
#include "engine/animation/Tween.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/internal/ObjectStore.h"

namespace Platform {
namespace {

// The passes of a looped tween that one step walks through at most.
constexpr int kMaxPassesPerStep = 64;
// A pass counts as ended this close to its duration, so that the rounding of frame steps never
// costs a tween an extra frame (0.2 s is twelve steps of 1/60 s, not thirteen).
constexpr float kEndSlack = 1e-5f;
// The marker of a tween that has had its first update, or was created outside any frame.
constexpr uint32_t kNoFrame = 0xffffffffu;

Vec4 FromQuat(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
// The Quat constructor takes w first while the Vec4 keeps it last, so the two conversions must
// stay a matching pair.
Quat ToQuat(const Vec4& v) { return Quat(v.w, v.x, v.y, v.z); }

// LookAt belongs here because its start and end are quaternions once Begin has run; before that,
// its end still holds the point to look at.
bool IsRotation(TweenManager::Kind k) {
    return k == TweenManager::Kind::Rotation || k == TweenManager::Kind::LocalRotation || k == TweenManager::Kind::LookAt;
}
// Depends on the enumerator order: the transform kinds must come first, with LookAt as the last of
// them.
bool IsTransform(TweenManager::Kind k) { return k <= TweenManager::Kind::LookAt; }

// How many components a From value of this kind has.
int Components(TweenManager::Kind k) {
    switch (k) {
        case TweenManager::Kind::Float: return 1;
        case TweenManager::Kind::Vector2: return 2;
        case TweenManager::Kind::Color: return 4;
        // Positions, scales and rotations alike; a rotation is given as three Euler angles, not as
        // a quaternion.
        default: return 3;
    }
}

}  // namespace

// ---- targets and handles -------------------------------------------------------------------------

TweenTarget::TweenTarget(const GameObject* obj) : id(IdOf(obj)), kind(obj ? Object : None) {}
// Stored as the game object, so killing or counting by object also finds tweens started on its
// transform.
TweenTarget::TweenTarget(const Transform& t) : TweenTarget(&t.gameObject()) {}
// A component is a target of its own: lookups compare kind as well as id, so asking for its game
// object does not match these tweens.
TweenTarget::TweenTarget(const Component* comp) : id(IdOf(comp)), kind(comp ? ComponentTarget : None) {}

namespace {
// Gives null when no engine is current, which turns every handle call into a no-op or a false or
// zero answer.
TweenManager* ManagerOrNull() {
    if (!Engine::HasCurrent()) return nullptr;
    return Engine::Current().Tweens();
}
}  // namespace

// Returns the handle itself so that settings can be chained. The manager looks the tween up anew
// on each call and ignores a handle whose tween has ended.
TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto* m = ManagerOrNull()) m->SetEase(*this, ease);
    return *this;
}
TweenHandle& TweenHandle::SetLoops(int count, LoopType type) {
    if (auto* m = ManagerOrNull()) m->SetLoops(*this, count, type);
    return *this;
}
TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (auto* m = ManagerOrNull()) m->SetDelay(*this, seconds);
    return *this;
}
TweenHandle& TweenHandle::SetIgnoreTimeScale(bool ignore) {
    if (auto* m = ManagerOrNull()) m->SetIgnoreTimeScale(*this, ignore);
    return *this;
}
// The From overloads pack their value into a Vec4 and pass its component count, which SetFrom
// checks against the tweened kind.
TweenHandle& TweenHandle::From(float v) {
    if (auto* m = ManagerOrNull()) m->SetFrom(*this, Vec4(v, 0, 0, 0), 1);
    return *this;
}
TweenHandle& TweenHandle::From(const Vec2& v) {
    if (auto* m = ManagerOrNull()) m->SetFrom(*this, Vec4(v.x, v.y, 0, 0), 2);
    return *this;
}
TweenHandle& TweenHandle::From(const Vec3& v) {
    if (auto* m = ManagerOrNull()) m->SetFrom(*this, Vec4(v, 0), 3);
    return *this;
}
TweenHandle& TweenHandle::From(const Color& v) {
    if (auto* m = ManagerOrNull()) m->SetFrom(*this, Vec4(v.r, v.g, v.b, v.a), 4);
    return *this;
}
TweenHandle& TweenHandle::OnStepComplete(std::function<void()> fn) {
    if (auto* m = ManagerOrNull()) m->SetOnStepComplete(*this, std::move(fn));
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
    if (auto* m = ManagerOrNull()) m->SetOnComplete(*this, std::move(fn));
    return *this;
}
void TweenHandle::Kill(bool complete) {
    if (auto* m = ManagerOrNull()) m->Kill(*this, complete);
}
void TweenHandle::Pause() {
    if (auto* m = ManagerOrNull()) m->SetPaused(*this, true);
}
void TweenHandle::Play() {
    if (auto* m = ManagerOrNull()) m->SetPaused(*this, false);
}
bool TweenHandle::IsActive() const {
    auto* m = ManagerOrNull();
    return m && m->IsActive(*this);
}
bool TweenHandle::IsPlaying() const {
    auto* m = ManagerOrNull();
    return m && m->IsPlaying(*this);
}
int TweenHandle::CompletedLoops() const {
    auto* m = ManagerOrNull();
    return m ? m->CompletedLoops(*this) : 0;
}

// ---- the manager -----------------------------------------------------------------------------------

TweenManager::TweenManager(Engine& engine) : m_engine(engine) {
    // Room for 256 tweens before the first reallocation, not a limit.
    m_hot.reserve(256);
    m_cold.reserve(256);
    m_slots.Reserve(256);
}

TweenManager::~TweenManager() = default;

// Unlike the handle calls, this needs a current engine that has a tween manager.
TweenManager& TweenManager::Current() { return *Engine::Current().Tweens(); }

// The slot receives the index the new entry is about to occupy, so the insert must come before the
// push. Slot ids count from 1, hence the subtraction. A negative duration becomes 0 and ends on
// the first step that runs.
TweenHandle TweenManager::Add(Hot hot, Cold cold) {
    const Id id = m_slots.Insert(static_cast<uint32_t>(m_hot.size()));
    hot.slot = id.index - 1;
    hot.bornFrame = static_cast<uint32_t>(m_engine.Time().frameCount);
    if (hot.duration < 0.f) hot.duration = 0.f;
    m_hot.push_back(std::move(hot));
    m_cold.push_back(std::move(cold));
    return TweenHandle(id.index, id.generation);
}

TweenHandle TweenManager::StartTransform(Kind kind, Transform& t, const Vec3& end, float duration, const Vec3& up) {
    Hot h;
    h.kind = kind;
    h.target = IdOf(&t.gameObject());
    h.targetKind = TweenTarget::Object;
    h.duration = duration;
    // Euler angles are converted here, but a LookAt point is kept as it is, since the rotation
    // towards it depends on where the object stands when the tween begins.
    h.end = kind == Kind::Rotation || kind == Kind::LocalRotation ? FromQuat(Math::FromEuler(end)) : Vec4(end, 0);
    Cold c;
    c.up = up;
    return Add(std::move(h), std::move(c));
}

// The getter runs once, in Begin, unless a From value was given; the setter runs on each write. An
// owner of kind None never counts as gone, so the setter keeps being called until the tween ends
// or is killed.
TweenHandle TweenManager::StartValue(Kind kind, TweenTarget owner, Getter get, Setter set, const Vec4& end, float duration) {
    Hot h;
    h.kind = kind;
    h.target = owner.id;
    h.targetKind = owner.kind;
    h.duration = duration;
    h.end = end;
    h.set = std::move(set);
    Cold c;
    c.get = std::move(get);
    return Add(std::move(h), std::move(c));
}

// Gives -1 for a stale handle and also for a tween marked dead but not yet compacted. The index
// holds only until the next Compact, which shifts entries down.
int TweenManager::DenseOf(TweenHandle h) const {
    const uint32_t* dense = m_slots.Find({h.m_slot, h.m_generation});
    if (!dense || (m_hot[*dense].flags & kDead)) return -1;
    return static_cast<int>(*dense);
}

bool TweenManager::TargetAlive(const Hot& t) const {
    switch (t.targetKind) {
        case TweenTarget::Object: return m_engine.Store().ResolveObject(t.target) != nullptr;
        case TweenTarget::ComponentTarget: return m_engine.Store().ResolveComponent(t.target) != nullptr;
        default: return true;
    }
}

Transform* TweenManager::TargetTransform(const Hot& t) const {
    GameObject* o = m_engine.Store().ResolveObject(t.target);
    return o ? &o->transform() : nullptr;
}

// The tween starts running: its start value (unless given) and, for LookAt, the rotation to reach.
void TweenManager::Begin(size_t i) {
    Hot& t = m_hot[i];
    t.flags |= kBegun;
    // The pointer is used unchecked below, so callers must confirm with TargetAlive first, as
    // Update and Kill do.
    Transform* tr = IsTransform(t.kind) ? TargetTransform(t) : nullptr;
    if (!(t.flags & kFromSet)) {
        switch (t.kind) {
            case Kind::Position: t.start = Vec4(tr->Position(), 0); break;
            case Kind::LocalPosition: t.start = Vec4(tr->LocalPosition(), 0); break;
            case Kind::LocalScale: t.start = Vec4(tr->LocalScale(), 0); break;
            case Kind::Rotation:
            case Kind::LookAt: t.start = FromQuat(tr->Rotation()); break;
            case Kind::LocalRotation: t.start = FromQuat(tr->LocalRotation()); break;
            // A value tween without a getter starts from zero.
            default: t.start = m_cold[i].get ? m_cold[i].get() : Vec4(0.f); break;
        }
    }
    if (t.kind == Kind::LookAt) {
        // The direction is taken once, so later movement of the object does not change the
        // rotation it turns to. A point practically at the object's position gives no direction,
        // and the tween then holds its start rotation.
        const Vec3 dir = Vec3(t.end) - tr->Position();
        t.end = glm::length(dir) < 1e-6f ? t.start : FromQuat(Math::LookRotation(dir, m_cold[i].up));
    }
    // Rotations take the shorter way round: both ends in the same hemisphere.
    if (IsRotation(t.kind) && glm::dot(t.start, t.end) < 0.f) t.end = -t.end;
}

// Transform kinds dereference the target, so it must be alive at this point.
void TweenManager::Write(size_t i, const Vec4& v) {
    Hot& t = m_hot[i];
    switch (t.kind) {
        case Kind::Position: TargetTransform(t)->Position(Vec3(v)); break;
        case Kind::LocalPosition: TargetTransform(t)->LocalPosition(Vec3(v)); break;
        case Kind::LocalScale: TargetTransform(t)->LocalScale(Vec3(v)); break;
        case Kind::Rotation:
        case Kind::LookAt: TargetTransform(t)->Rotation(ToQuat(v)); break;
        case Kind::LocalRotation: TargetTransform(t)->LocalRotation(ToQuat(v)); break;
        default: t.set(v); break;
    }
}

// The eased value may leave the range 0 to 1 on Back and Elastic, and the result then goes past
// the ends: from 2 to 4 at 1.1 gives 4.2.
Vec4 TweenManager::ValueAt(const Hot& t, float eased) const {
    if (IsRotation(t.kind)) return FromQuat(glm::slerp(ToQuat(t.start), ToQuat(t.end), eased));
    return t.start + (t.end - t.start) * eased;
}

// Odd passes of a Yoyo run backward. Callers feed 1 - p into the curve instead of swapping the
// ends, so the way back retraces the way out.
bool TweenManager::Backward(const Hot& t) { return t.loopType == LoopType::Yoyo && (t.loopIndex & 1); }

// Incremental moves both ends on by one pass: 0 to 5 becomes 5 to 10. Other loop types keep their
// ends and merely count.
void TweenManager::AdvanceLoop(Hot& t) {
    ++t.loopIndex;
    if (t.loopType != LoopType::Incremental) return;
    if (IsRotation(t.kind)) {
        const Quat s = ToQuat(t.start), e = ToQuat(t.end);
        // The turn that takes start to end, applied once more to the end. Normalizing keeps
        // rounding from building up over many passes.
        const Quat delta = e * glm::inverse(s);
        t.start = t.end;
        t.end = FromQuat(glm::normalize(delta * e));
    } else {
        const Vec4 delta = t.end - t.start;
        t.start = t.end;
        t.end += delta;
    }
}

// Jumps to the last pass and writes its end value.
void TweenManager::WriteFinal(size_t i) {
    Hot& t = m_hot[i];
    // With fixed ends the last pass can be reached by index alone; Incremental has to be walked,
    // because each pass shifts its ends. A Yoyo of 4 lands on index 3, which runs backward, so the
    // value written is the start.
    if (t.loops > 1 && t.loopType != LoopType::Incremental) t.loopIndex = std::max(t.loopIndex, t.loops - 1);
    if (t.loops > 1)
        while (t.loopIndex + 1 < t.loops) AdvanceLoop(t);
    Write(i, Backward(t) ? t.start : t.end);
    ++t.loopIndex;
}

void TweenManager::Finish(size_t i, bool withCallback) {
    // Marked dead before the callback runs, so its handle already reads as inactive there and a
    // Kill on it does nothing. The entry stays in place, which keeps the indices of running loops
    // valid.
    m_hot[i].flags |= kDead;
    ++m_deadCount;
    if (!withCallback || !m_cold[i].onComplete) return;
    // Moved out first: the callback may start tweens, which can move the storage.
    std::function<void()> fn = std::move(m_cold[i].onComplete);
    // A moved-from std::function is in an unspecified state, so it is cleared explicitly.
    m_cold[i].onComplete = nullptr;
    fn();
}

void TweenManager::Update(float dt, float unscaledDt) {
    const uint32_t frame = static_cast<uint32_t>(m_engine.Time().frameCount);
    // Tweens started from callbacks during this update wait for the next one.
    const size_t n = m_hot.size();
    for (size_t i = 0; i < n; ++i) {
        Hot* t = &m_hot[i];
        if (t->flags & kDead) continue;
        // A tween sits out an update that falls in the frame it was created in, so its time starts
        // with the following one. Resetting the marker makes this a one-time test.
        if (t->bornFrame != kNoFrame) {
            const bool bornThisFrame = t->bornFrame == frame;
            t->bornFrame = kNoFrame;
            if (bornThisFrame) continue;
        }
        // Checked before the pause flag, so a paused tween whose target is gone is dropped too.
        // OnComplete does not run in this case.
        if (!TargetAlive(*t)) {
            Finish(i, false);
            continue;
        }
        if (t->flags & kPaused) continue;
        float step = (t->flags & kUnscaled) ? unscaledDt : dt;
        // Time left over from the delay goes into the tween: a delay of 0.1 with a step of 0.25
        // leaves 0.15 to play at once.
        if (t->delay > 0.f) {
            t->delay -= step;
            if (t->delay > 0.f) continue;
            step = -t->delay;
            t->delay = 0.f;
        }
        // Beginning after the delay means the start value is the one the target has now, not the
        // one it had when the tween was created.
        if (!(t->flags & kBegun)) {
            Begin(i);
            t = &m_hot[i];  // a getter may have started tweens and moved the storage
        }
        t->elapsed += step;
        if (t->elapsed + kEndSlack < t->duration) {
            const float p = t->elapsed / t->duration;
            Write(i, ValueAt(*t, Easing::Evaluate(t->ease, Backward(*t) ? 1.f - p : p)));
            continue;
        }
        // One pass (or several, on a long step) has ended.
        bool done = t->duration <= 0.f;
        int stepsEnded = 0;  // passes ended that were not the last
        // Takes whole passes off the elapsed time. With a duration of 0.1, 3 loops and 0.25
        // elapsed, two passes come off, loopIndex becomes 2 and the last pass stands at 0.05,
        // halfway.
        while (!done) {
            // A count of 0 plays as one pass, and a negative one never gets here to finish.
            if (t->loops >= 0 && t->loopIndex + 1 >= std::max(t->loops, 1)) {
                done = true;
                break;
            }
            if (stepsEnded >= kMaxPassesPerStep) {
                // A step holding very many passes (each far shorter than the frame, where taking
                // one off the time may not even change it) is not walked pass by pass: the rest
                // are dropped, keeping the phase.
                t->elapsed = std::fmod(t->elapsed, t->duration);
                // A remainder within the slack of the full duration would count as an ended pass
                // again, so it starts over at 0. Dropped passes neither advance loopIndex nor
                // reach the step callback.
                if (t->elapsed + kEndSlack >= t->duration) t->elapsed = 0.f;
                break;
            }
            // The slack can end a pass slightly early, which would leave a tiny negative time
            // without the clamp.
            t->elapsed = std::max(0.f, t->elapsed - t->duration);
            AdvanceLoop(*t);
            ++stepsEnded;
            if (t->elapsed + kEndSlack < t->duration) break;
        }
        // Written once after all passes have been taken off, and before the step callbacks, so
        // they see the target at its new value.
        if (!done) {
            const float p = t->elapsed / t->duration;
            Write(i, ValueAt(*t, Easing::Evaluate(t->ease, Backward(*t) ? 1.f - p : p)));
        }
        if (stepsEnded > 0 && m_cold[i].onStepComplete) {
            // A copy runs: the callback may start tweens, which can move the storage.
            const std::function<void()> fn = m_cold[i].onStepComplete;
            // One call per pass ended in this step. The last pass is not among them; it is
            // reported through OnComplete.
            for (int k = 0; k < stepsEnded; ++k) fn();
            t = &m_hot[i];
            if (t->flags & kDead) continue;  // the callback killed its own tween
        }
        if (done) {
            if (t->loops < 0) t->loops = t->loopIndex + 1;  // a zero-length endless tween plays once
            WriteFinal(i);
            Finish(i, true);
        }
    }
    // Has to wait until the loop is over, as removing entries earlier would shift the indices it
    // walks. This also clears tweens killed between updates.
    if (m_deadCount > 0) Compact();
}

// Slides live entries down over dead ones, keeping their order, with both arrays moved in step. If
// the middle of three is dead, the third moves from index 2 to 1 and its slot is updated to 1, so
// its handle still works. Erasing a slot is what retires the handles of a dead tween.
void TweenManager::Compact() {
    size_t w = 0;
    for (size_t r = 0; r < m_hot.size(); ++r) {
        if (m_hot[r].flags & kDead) {
            m_slots.Erase(m_slots.IdAt(m_hot[r].slot));
            continue;
        }
        if (w != r) {
            m_hot[w] = std::move(m_hot[r]);
            m_cold[w] = std::move(m_cold[r]);
        }
        m_slots.At(m_hot[w].slot) = static_cast<uint32_t>(w);
        ++w;
    }
    m_hot.erase(m_hot.begin() + static_cast<std::ptrdiff_t>(w), m_hot.end());
    m_cold.erase(m_cold.begin() + static_cast<std::ptrdiff_t>(w), m_cold.end());
    m_deadCount = 0;
}

// ---- configuration ---------------------------------------------------------------------------------

void TweenManager::SetEase(TweenHandle h, Ease e) {
    // Allowed while running: the next write applies the new curve to the same elapsed time, so the
    // value may jump.
    if (int i = DenseOf(h); i >= 0) m_hot[i].ease = e;
}

void TweenManager::SetLoops(TweenHandle h, int count, LoopType type) {
    if (int i = DenseOf(h); i >= 0) {
        // Every negative count is stored as -1, meaning endless.
        m_hot[i].loops = count < 0 ? -1 : count;
        m_hot[i].loopType = type;
    }
}

void TweenManager::SetDelay(TweenHandle h, float seconds) {
    // Has no effect once the tween has begun, because its start value is already fixed. A negative
    // delay becomes 0.
    if (int i = DenseOf(h); i >= 0 && !(m_hot[i].flags & kBegun)) m_hot[i].delay = std::max(0.f, seconds);
}

void TweenManager::SetIgnoreTimeScale(TweenHandle h, bool ignore) {
    if (int i = DenseOf(h); i >= 0) {
        if (ignore)
            m_hot[i].flags |= kUnscaled;
        else
            m_hot[i].flags &= static_cast<uint8_t>(~kUnscaled);
    }
}

void TweenManager::SetFrom(TweenHandle h, const Vec4& value, int components) {
    const int i = DenseOf(h);
    if (i < 0) return;
    Hot& t = m_hot[i];
    // On a mismatch the tween keeps the start it had, and a warning is logged.
    if (components != Components(t.kind)) {
        Log::Warning("tween start value has " + std::to_string(components) + " components; the tweened value has " +
                     std::to_string(Components(t.kind)));
        return;
    }
    t.start = IsRotation(t.kind) ? FromQuat(Math::FromEuler(Vec3(value))) : value;
    t.flags |= kFromSet;
    // Applied at once, so the target shows the start value already during the delay instead of
    // jumping when it ends.
    if (TargetAlive(t)) Write(static_cast<size_t>(i), t.start);
}

void TweenManager::SetOnComplete(TweenHandle h, std::function<void()> fn) {
    // One callback is held per tween; setting another replaces it.
    if (int i = DenseOf(h); i >= 0) m_cold[i].onComplete = std::move(fn);
}

void TweenManager::SetOnStepComplete(TweenHandle h, std::function<void()> fn) {
    if (int i = DenseOf(h); i >= 0) m_cold[i].onStepComplete = std::move(fn);
}

// With complete set, the tween jumps to its final value and runs OnComplete; otherwise the target
// stays where it is and no callback runs. If the target is gone, the second path is taken even
// when completion was asked for.
void TweenManager::Kill(TweenHandle h, bool complete) {
    const int i = DenseOf(h);
    if (i < 0) return;
    if (complete && TargetAlive(m_hot[i])) {
        // A tween still waiting has no start value, and a LookAt has only its point, so Begin must
        // prepare both ends before the final write.
        if (!(m_hot[i].flags & kBegun)) Begin(static_cast<size_t>(i));
        // An endless tween has no last pass, so the current one is made the last.
        if (m_hot[i].loops < 0) m_hot[i].loops = m_hot[i].loopIndex + 1;
        WriteFinal(static_cast<size_t>(i));
        Finish(static_cast<size_t>(i), true);
        return;
    }
    Finish(static_cast<size_t>(i), false);
}

// Pausing freezes the delay as well as the running time, since Update skips both.
void TweenManager::SetPaused(TweenHandle h, bool paused) {
    if (int i = DenseOf(h); i >= 0) {
        if (paused)
            m_hot[i].flags |= kPaused;
        else
            m_hot[i].flags &= static_cast<uint8_t>(~kPaused);
    }
}

// Also false when the target is already gone but Update has not yet removed the tween.
bool TweenManager::IsActive(TweenHandle h) const {
    const int i = DenseOf(h);
    return i >= 0 && TargetAlive(m_hot[i]);
}

// A tween waiting out its delay counts as playing.
bool TweenManager::IsPlaying(TweenHandle h) const { return IsActive(h) && !(m_hot[DenseOf(h)].flags & kPaused); }

int TweenManager::CompletedLoops(TweenHandle h) const {
    const int i = DenseOf(h);
    // Reads 0 once the tween has finished or been killed, so the count is useful only while it is
    // active.
    return i >= 0 ? m_hot[i].loopIndex : 0;
}

int TweenManager::Kill(TweenTarget target, bool complete) {
    int count = 0;
    // The size is read again on every turn, so tweens that a completion callback starts on the
    // same target are reached and killed too.
    for (size_t i = 0; i < m_hot.size(); ++i) {
        const Hot& t = m_hot[i];
        if ((t.flags & kDead) || t.targetKind != target.kind || !(t.target == target.id)) continue;
        // The handle is rebuilt from the slot to reuse the single-tween Kill. The reference t must
        // not be used after that call, since a callback may have moved the storage.
        const Id id = m_slots.IdAt(t.slot);
        Kill(TweenHandle(id.index, id.generation), complete);
        ++count;
    }
    return count;
}

// Leaves targets at their current values and runs no callbacks. The entries themselves go with the
// next Update.
void TweenManager::KillAll() {
    for (size_t i = 0; i < m_hot.size(); ++i)
        if (!(m_hot[i].flags & kDead)) Finish(i, false);
}

// Paused and delayed tweens are counted; those whose target is gone are not, even before Update
// has removed them.
int TweenManager::ActiveCount() const {
    int count = 0;
    for (const Hot& t : m_hot)
        if (!(t.flags & kDead) && TargetAlive(t)) ++count;
    return count;
}

int TweenManager::ActiveCount(TweenTarget target) const {
    int count = 0;
    for (const Hot& t : m_hot)
        if (!(t.flags & kDead) && t.targetKind == target.kind && t.target == target.id && TargetAlive(t)) ++count;
    return count;
}

// ---- the calls a game makes ------------------------------------------------------------------------

TweenHandle Tweens::Move(Transform& t, const Vec3& to, float d) {
    // These calls forward to the current manager, so an engine has to exist. The returned handle
    // is where easing, loops and delay are set.
    return TweenManager::Current().StartTransform(TweenManager::Kind::Position, t, to, d);
}
TweenHandle Tweens::LocalMove(Transform& t, const Vec3& to, float d) {
    return TweenManager::Current().StartTransform(TweenManager::Kind::LocalPosition, t, to, d);
}
TweenHandle Tweens::Rotate(Transform& t, const Vec3& eulerTo, float d) {
    return TweenManager::Current().StartTransform(TweenManager::Kind::Rotation, t, eulerTo, d);
}
TweenHandle Tweens::LocalRotate(Transform& t, const Vec3& eulerTo, float d) {
    return TweenManager::Current().StartTransform(TweenManager::Kind::LocalRotation, t, eulerTo, d);
}
TweenHandle Tweens::Scale(Transform& t, const Vec3& to, float d) {
    return TweenManager::Current().StartTransform(TweenManager::Kind::LocalScale, t, to, d);
}
// The same factor on all three axes.
TweenHandle Tweens::Scale(Transform& t, float to, float d) { return Scale(t, Vec3(to), d); }
// The point is compared with the object's Position(), so both must be in the same space as that
// value.
TweenHandle Tweens::LookAt(Transform& t, const Vec3& point, float d, const Vec3& up) {
    return TweenManager::Current().StartTransform(TweenManager::Kind::LookAt, t, point, d, up);
}
int Tweens::Kill(TweenTarget target, bool complete) { return TweenManager::Current().Kill(target, complete); }
int Tweens::ActiveCount(TweenTarget target) { return TweenManager::Current().ActiveCount(target); }

}  // namespace Platform
