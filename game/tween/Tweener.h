#pragma once
// The game's own keyframe tweener: plays an endless animation through a list of keys of one value
// type, after a start delay, one segment per pair of keys. It never touches what it animates: it
// hands values to registered callbacks (a value to apply as is, or a segment's start, end and
// normalized time), and the tween components put them on images, texts, sprites and transforms.
// Values are only copied and passed on, so any copyable type works; the game uses colours, floats
// and 3-vectors.
//
// Once started, a frame of the animation allocates nothing: the keys are stored at construction,
// the callbacks are plain (receiver, function) pairs, and the step only updates four stored values.
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/core/CallbackList.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Sequence.h"
#include "engine/core/Time.h"

namespace Tween {

// One key: a value and its place on a normalized time line.
template <class T>
struct Keyframe {
    T value{};
    float nTime = 0.f;

    Keyframe() = default;
    Keyframe(const T& _val, float _n) : value(_val), nTime(_n) {}
};

// A callback bound to a receiver without allocating: a receiver address and a function that calls
// it. Two delegates are equal when they name the same function on the same receiver.
template <class... Args>
class Delegate {
public:
    // A member function of a receiver: Delegate::Of<&Receiver::Method>(receiver).
    template <auto Method, class R>
    static Delegate Of(R* receiver) {
        return Delegate(receiver, [](void* r, Args... args) { (static_cast<R*>(r)->*Method)(args...); });
    }
    // A callable object (a lambda kept by the caller, say); it must outlive its registration and
    // any raising under way when it is removed (that raising still calls it).
    template <class F>
    static Delegate Of(F& functor) {
        return Delegate(&functor, [](void* f, Args... args) { (*static_cast<F*>(f))(args...); });
    }

    void operator()(Args... args) const { m_call(m_receiver, args...); }
    friend bool operator==(const Delegate&, const Delegate&) = default;

private:
    using Call = void (*)(void*, Args...);
    Delegate(const void* receiver, Call call) : m_receiver(const_cast<void*>(receiver)), m_call(call) {}

    void* m_receiver = nullptr;
    Call m_call = nullptr;
};

// Any number of delegates, called in order of registration. A raising calls every delegate
// registered when it began exactly once, whatever the delegates add or remove meanwhile.
template <class D>
class Event {
public:
    void Add(const D& d) { m_list.Add(d); }
    // Takes out one registration of the same callback on the same receiver (the latest one).
    void Remove(const D& d) {
        m_list.RemoveLast([&](const D& e) { return e == d; });
    }
    int Count() const { return m_list.Count(); }

    template <class... A>
    void Raise(const A&... args) {
        m_list.Raise([&](const D& d) { d(args...); });
    }

private:
    Platform::CallbackList<D> m_list;
};

template <class T>
class Tweener {
public:
    using SetValueDelegate = Delegate<const T&>;
    using MoveValueDelegate = Delegate<const T&, const T&, float>;

    // Callbacks that receive a value to apply directly (the very first key).
    Event<SetValueDelegate> OnSetValue;
    // Callbacks that receive a segment's start value, end value and normalized time. The time runs
    // from just above 0 to just above 1 (positive infinity on a segment of length 0): receivers
    // clamp it, so every segment lands exactly on its target.
    Event<MoveValueDelegate> OnMoveValue;

    // The sequence is made here but not started: its owner starts it on its own sequence runner.
    Tweener(std::vector<Keyframe<T>> _keys, float _duration, float _delay, bool _wrap)
        : m_Keys(std::move(_keys)), m_Duration(_duration), m_Delay(_delay), m_Index(-1), m_Wrap(_wrap) {
        if (!m_Keys.empty()) {
            m_Loop = RunTween();
            m_HasLoop = true;
        }
    }
    // The sequence refers to this tweener: it stays where it was made.
    Tweener(const Tweener&) = delete;
    Tweener& operator=(const Tweener&) = delete;

    // The animation sequence to start with `Component::StartSequence(std::move(*Loop()))`, or null
    // when there are no keys. It stays non-null after being handed over.
    Platform::Sequence* Loop() { return m_HasLoop ? &m_Loop : nullptr; }

    // True while a step of the sequence is executing (its owner must not free the tweener then).
    bool Stepping() const { return m_Stepping; }

private:
    Platform::Sequence RunTween() {
        co_await Platform::WaitSeconds{m_Delay};
        m_Stepping = true;
        Keyframe<T> current = GetNextKey();
        Keyframe<T> next = GetNextKey();
        float timer = 0.f;
        float segment = std::fabs(next.nTime - current.nTime) * m_Duration;
        SetValue(current.value);
        for (;;) {
            timer += Platform::Time::DeltaTime();
            MoveValue(current.value, next.value, timer / segment);
            if (timer > segment) {
                // Wrapping chains the segments into a closed cycle; otherwise each segment starts
                // at the key after the previous segment's end.
                current = m_Wrap ? next : GetNextKey();
                next = GetNextKey();
                timer = 0.f;
                segment = m_Duration * std::fabs(next.nTime - current.nTime);
            }
            m_Stepping = false;
            co_await Platform::WaitFrame{};
            m_Stepping = true;
        }
    }

    // The next key in cyclic order.
    const Keyframe<T>& GetNextKey() {
        m_Index = m_Index + 1;
        if (m_Index > static_cast<int>(m_Keys.size()) - 1) m_Index = 0;
        return m_Keys[static_cast<size_t>(m_Index)];
    }

    // A failing callback ends that raising; the animation carries on in the next frame.
    void SetValue(const T& _val) {
        try {
            OnSetValue.Raise(_val);
        } catch (...) {
        }
    }
    void MoveValue(const T& _current, const T& _target, float _nTime) {
        try {
            OnMoveValue.Raise(_current, _target, _nTime);
        } catch (...) {
        }
    }

    std::vector<Keyframe<T>> m_Keys;
    float m_Duration;
    float m_Delay;
    Platform::Sequence m_Loop;
    int m_Index;
    bool m_Wrap;
    bool m_HasLoop = false;
    bool m_Stepping = false;
};

// The value types the game animates; instantiated once, in Tweener.cpp.
extern template class Tweener<Platform::Color>;
extern template class Tweener<float>;
extern template class Tweener<Platform::Vec3>;

// A normalized time clamped to [0, 1]; a time that is not a number counts as 0.
inline float ClampTime(float t) { return t > 0.f ? (t < 1.f ? t : 1.f) : 0.f; }

}  // namespace Tween
