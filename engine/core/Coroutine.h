#pragma once
// C++20 coroutines' library half. A standard library that still ships it only as the coroutines
// TS (the WebAssembly toolchain's libc++) gets the TS names under their standard ones.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
