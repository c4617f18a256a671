#pragma once
// What the three tween bases share: the authored keys, duration, delay and wrap flag, the current
// tweener and its sequence, and the start and stop that wire the tweener to the component's value
// callbacks. Each enable builds a fresh tweener, so the animation restarts from its delay and its
// first key; each disable stops it, leaving the property at the last value applied.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "game/tween/Keyframes.h"
#include "game/tween/Tweener.h"

namespace Tween {

template <class T, class K>
class KeyframeTween : public Platform::Component {
public:
    std::vector<K> keys;   // in playing order
    float duration = 1.f;  // seconds per unit of nTime difference
    float delay = 0.f;     // seconds before the first key
    bool wrap = false;     // the tweener's wrap flag

    // Builds a new tweener (replacing the current one) and, when it has keys, starts it. A
    // sequence still running from an earlier start is left running.
    virtual void Init() {
        if (m_Tween) m_Earlier.push_back({std::move(m_Tween), m_Run});
        ReleaseFinished();
        m_Tween = std::make_unique<Tweener<T>>(GenericKeys(keys), duration, delay, wrap);
        m_Run = {};
        if (Platform::Sequence* loop = m_Tween->Loop()) {
            m_Tween->OnSetValue.Add(SetDelegate());
            m_Tween->OnMoveValue.Add(MoveDelegate());
            m_Run = StartSequence(std::move(*loop));
        }
    }
    // Unwires and stops the current tweener, if it has a sequence.
    virtual void Dispose() {
        if (!m_Tween || !m_Tween->Loop()) return;
        m_Tween->OnSetValue.Remove(SetDelegate());
        m_Tween->OnMoveValue.Remove(MoveDelegate());
        StopSequence(m_Run);
    }
    virtual void OnSetValue(const T& _val) = 0;
    virtual void OnMoveValue(const T& _curr, const T& _target, float _nTime) = 0;

    void OnEnable() override { Init(); }
    void OnDisable() override { Dispose(); }

    // The current tweener, or null before the first start.
    const Tweener<T>* CurrentTween() const { return m_Tween.get(); }

protected:
    // The authored records as the tweener's keys, same values and order.
    std::vector<Keyframe<T>> GenericKeys(const std::vector<K>& _keys) const {
        std::vector<Keyframe<T>> out;
        out.reserve(_keys.size());
        for (const K& k : _keys) out.emplace_back(k.value, k.nTime);
        return out;
    }

private:
    void ApplySet(const T& v) { OnSetValue(v); }
    void ApplyMove(const T& a, const T& b, float t) { OnMoveValue(a, b, t); }
    typename Tweener<T>::SetValueDelegate SetDelegate() {
        return Tweener<T>::SetValueDelegate::template Of<&KeyframeTween::ApplySet>(this);
    }
    typename Tweener<T>::MoveValueDelegate MoveDelegate() {
        return Tweener<T>::MoveValueDelegate::template Of<&KeyframeTween::ApplyMove>(this);
    }
    // Replaced tweeners are kept while their sequences may still run (or are mid-step), since a
    // sequence reads its tweener.
    void ReleaseFinished() {
        std::erase_if(m_Earlier, [this](const auto& e) { return !IsRunning(e.second) && !e.first->Stepping(); });
    }

    std::unique_ptr<Tweener<T>> m_Tween;
    Platform::SequenceRef m_Run;
    std::vector<std::pair<std::unique_ptr<Tweener<T>>, Platform::SequenceRef>> m_Earlier;
};

// Registers a base that scene data cannot place on its own, so that concrete types can take its
// fields with `t.template Base<B>()`; naming it in scene data is refused as bad scene data.
template <class B, class F>
bool RegisterAbstractComponent(const char* name, F describe) {
    Platform::TypeInfo& info = Platform::Registry::Add(name, typeid(B));
    info.create = [n = std::string(name)](Platform::GameObject&) -> Platform::Component* {
        throw Platform::SceneError("component type '" + n + "' cannot be placed: use one of its kinds");
    };
    Platform::TypeBuilder<B> b(info);
    describe(b);
    return true;
}

}  // namespace Tween
