#pragma once
// Work done aside while the caller goes on: on a thread of its own where the build has threads,
// else (a web page built without them, where a thread would never run and waiting for it would
// hang) when its result is first asked for; and how many cores such work may use.
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

namespace Platform {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kHasThreads = false;
#else
inline constexpr bool kHasThreads = true;
#endif

// How many cores this process may run on: its CPU affinity where the system has one (a process
// pinned to three cores of sixteen gets three), else every core the machine has; at least one.
inline unsigned AllowedCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1u;
}

// Starts `work`; its future's get() returns its result or throws what it threw.
template <class Work>
std::future<std::invoke_result_t<std::decay_t<Work>>> StartAside(Work&& work) {
    return std::async(kHasThreads ? std::launch::async : std::launch::deferred, std::forward<Work>(work));
}

}  // namespace Platform
