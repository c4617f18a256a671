// The callback list's rule: a raising calls exactly the entries present when it began, whatever
// the calls add or remove meanwhile (removed ones included); later raisings see the changes.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/core/CallbackList.h"

using namespace Platform;

namespace {
using Calls = CallbackList<int>;
}

TEST(CallbackListTest, ARaisingCallsTheEntriesPresentWhenItBegan) {
    Calls list;
    std::vector<int> seen;
    list.Add(1);
    list.Add(2);
    list.Add(3);
    list.Raise([&](int v) {
        seen.push_back(v);
        if (v == 1) {
            list.RemoveLast([](int e) { return e == 3; });  // still called by this raising
            list.Add(4);                                    // waits for the next one
        }
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.Count(), 3);
    seen.clear();
    list.Raise([&](int v) { seen.push_back(v); });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 4}));
}

TEST(CallbackListTest, RemoveLastTakesTheLatestMatchAndRemoveAllEveryOne) {
    Calls list;
    for (int v : {5, 6, 5, 5}) list.Add(v);
    EXPECT_TRUE(list.RemoveLast([](int e) { return e == 5; }));
    EXPECT_FALSE(list.RemoveLast([](int e) { return e == 9; }));
    EXPECT_EQ(list.Count(), 3);
    list.RemoveAll([](int e) { return e == 5; });
    std::vector<int> seen;
    list.Raise([&](int v) { seen.push_back(v); });
    EXPECT_EQ(seen, (std::vector<int>{6}));
}

TEST(CallbackListTest, ARaisingInsideARaisingAndAThrowingCallLeaveTheListSound) {
    Calls list;
    list.Add(1);
    list.Add(2);
    std::vector<int> seen;
    bool nested = false;
    list.Raise([&](int v) {
        seen.push_back(v);
        if (!nested) {
            nested = true;
            list.RemoveLast([](int e) { return e == 2; });
            list.Raise([&](int w) { seen.push_back(10 + w); });  // began after the removal
        }
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 11, 2}));
    EXPECT_THROW(list.Raise([](int) { throw std::runtime_error("sink failed"); }), std::runtime_error);
    list.Add(3);
    seen.clear();
    list.Raise([&](int v) { seen.push_back(v); });
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
}
