#pragma once
// Work done aside while the caller goes on: on a thread of its own where the build has threads,
// else (a web page built without them, where a thread would never run and waiting for it would
// hang) when its result is first asked for.
#include <future>
#include <type_traits>
#include <utility>

namespace Platform {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kHasThreads = false;
#else
inline constexpr bool kHasThreads = true;
#endif

// Starts `work`; its future's get() returns its result or throws what it threw.
template <class Work>
std::future<std::invoke_result_t<std::decay_t<Work>>> StartAside(Work&& work) {
    return std::async(kHasThreads ? std::launch::async : std::launch::deferred, std::forward<Work>(work));
}

}  // namespace Platform
