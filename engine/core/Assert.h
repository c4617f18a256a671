#pragma once
// SG_ASSERT(condition, what): a check of the engine's own bookkeeping, where a wrong index or slot
// is a bug of the caller (erasing a slot that holds nothing, a scene slot or hook index out of
// range). On in Debug and Sanitize builds (SG_ENABLE_ASSERTS), where a failure prints the file,
// the line, the condition and `what` and aborts; compiled out elsewhere, the condition unevaluated.
#if defined(SG_ENABLE_ASSERTS)
#include <cstdio>
#include <cstdlib>

namespace Platform {
[[noreturn]] inline void AssertFailed(const char* file, int line, const char* condition, const char* what) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, condition, what);
    std::fflush(stderr);
    std::abort();
}
}  // namespace Platform

#define SG_ASSERT(condition, what) \
    ((condition) ? static_cast<void>(0) : ::Platform::AssertFailed(__FILE__, __LINE__, #condition, what))
#define SG_ASSERTS_ON 1
#else
#define SG_ASSERT(condition, what) static_cast<void>(sizeof(!(condition)))
#define SG_ASSERTS_ON 0
#endif
