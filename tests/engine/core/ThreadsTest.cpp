// Work done aside: its result or its failure reaches whoever asks, and the cores it may use follow
// the process's affinity.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/core/Threads.h"

using namespace Platform;

// Checks that StartAside carries a callable's result or exception to get(), and that AllowedCores
// agrees with the affinity mask.
TEST(ThreadsTest, WorkDoneAsideHandsBackItsResultOrWhatItThrew) {
    auto value = StartAside([] { return 42; });
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void.
    auto failure = StartAside([]() -> int { throw std::runtime_error("scene check failed"); });
    EXPECT_EQ(value.get(), 42);
    try {
        failure.get();
        FAIL() << "the failure did not reach the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "scene check failed");
    }
}

TEST(ThreadsTest, WorkDoneAsideRunsOffTheCallersThreadWhereThereAreThreads) {
    const std::thread::id caller = std::this_thread::get_id();
    auto where = StartAside([] { return std::this_thread::get_id(); });
    // Without threads the work runs on the caller's own thread, so the ids must then match.
    if (kHasThreads) EXPECT_NE(where.get(), caller);
    else EXPECT_EQ(where.get(), caller);
}

TEST(ThreadsTest, AllowedCoresFollowTheAffinity) {
    const unsigned cores = AllowedCores();
    EXPECT_GE(cores, 1u);
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 asks for the calling thread's mask.
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(cores, static_cast<unsigned>(CPU_COUNT(&set)));
#endif
}
