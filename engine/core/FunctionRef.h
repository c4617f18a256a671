#pragma once
#include <memory>
#include <type_traits>
#include <utility>

namespace Platform {

// A reference to a callable that neither owns nor copies it (nor allocates, unlike std::function):
// for a callback called only while the call it is passed to runs.
template <class Signature>
class FunctionRef;
template <class R, class... A>
class FunctionRef<R(A...)> {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, A...>)
    FunctionRef(F&& f)
        : m_object(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          m_call([](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); }) {}
    R operator()(A... a) const { return m_call(m_object, std::forward<A>(a)...); }

private:
    void* m_object;
    R (*m_call)(void*, A...);
};

}  // namespace Platform
