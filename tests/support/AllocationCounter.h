#pragma once
// Counts heap allocations made while a counting scope is open, to show that a hot path allocates
// nothing. It replaces the global operator new and delete, so a test binary includes it from
// exactly one source file.
#include <atomic>
#include <cstdlib>
#include <new>

namespace AllocationCounter {
inline std::atomic<bool> counting{false};
inline std::atomic<long> count{0};

// Counts from construction to destruction; Count() reads the allocations so far.
class Scope {
public:
    Scope() {
        count = 0;
        counting = true;
    }
    ~Scope() { counting = false; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    long Count() const { return count.load(); }
};
}  // namespace AllocationCounter

void* operator new(std::size_t n) {
    if (AllocationCounter::counting.load(std::memory_order_relaxed))
        AllocationCounter::count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// The deletes pair with the news above, which take their memory from malloc; GCC sees only free()
// meeting a pointer from operator new when it inlines both into one caller and warns wrongly.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
