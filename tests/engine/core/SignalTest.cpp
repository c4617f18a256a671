// The one listener list: listeners that add, remove or raise while they are called, a signal
// destroyed by its own listener, and a listener that throws.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Signal.h"

using namespace Platform;

namespace {

TEST(SignalTest, ListenersAddedWhileRaisedWaitAndRemovedOnesAreSkipped) {
    Signal<int> s;
    std::vector<std::string> calls;
    int second = 0, self = 0;
    s.Add([&](int n) {
        calls.push_back("adder" + std::to_string(n));
        if (n == 1) s.Add([&](int m) { calls.push_back("added" + std::to_string(m)); });
    });
    self = s.Add([&](int n) {
        calls.push_back("self" + std::to_string(n));
        s.Remove(self);    // removing itself while it runs
        s.Remove(second);  // and one not yet called
    });
    second = s.Add([&](int n) { calls.push_back("second" + std::to_string(n)); });
    EXPECT_EQ(s.Count(), 3);

    s.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"adder1", "self1"}));
    EXPECT_EQ(s.Count(), 2);
    calls.clear();
    s.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"adder2", "added2"}));
}

// A listener that raises again: the inner raising calls the listeners present, the outer one goes
// on with those after the raising listener; an addition made inside waits for both to end.
TEST(SignalTest, ARaisingInsideARaisingCallsEachListenerOnce) {
    Signal<int> s;
    std::vector<std::string> calls;
    s.Add([&](int n) {
        calls.push_back("a" + std::to_string(n));
        if (n == 1) {
            s.Add([&](int m) { calls.push_back("late" + std::to_string(m)); });
            s.Invoke(2);
        }
    });
    s.Add([&](int n) { calls.push_back("b" + std::to_string(n)); });
    s.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "a2", "b2", "b1"}));
    calls.clear();
    s.Invoke(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a3", "b3", "late3"}));
}

TEST(SignalTest, ASignalDestroyedByItsListenerEndsTheRaising) {
    auto owner = std::make_unique<Signal<>>();
    int later = 0;
    owner->Add([&] { owner.reset(); });
    owner->Add([&] { ++later; });
    owner->Invoke();
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(later, 0);
}

TEST(SignalTest, AThrowingListenerLeavesTheSignalSound) {
    Signal<> s;
    int calls = 0, added = 0;
    s.Add([&] {
        ++calls;
        if (calls == 1) {
            s.Add([&] { ++added; });
            throw std::runtime_error("listener failed");
        }
    });
    EXPECT_THROW(s.Invoke(), std::runtime_error);
    s.Invoke();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(s.Count(), 2);
}

}  // namespace
