// The random generator is each engine's: a seed set before an engine is made starts every engine
// made after it, and an engine made inside another leaves the outer one's sequence as it was.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Random.h"

using namespace Platform;

namespace {
std::vector<int> Draw(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(Random::Range(0, 1000000));
    return out;
}
}  // namespace

TEST(RandomTest, EachEngineDrawsFromItsOwnGenerator) {
    Random::Seed(7);  // no engine yet: the start generator every engine copies
    std::vector<int> first, again, outerRest;
    {
        Engine a;
        first = Draw(4);
    }
    {
        Engine b;
        again = Draw(4);
        {
            Engine inner;
            Random::Seed(99);
            Draw(10);
        }
        outerRest = Draw(2);
    }
    EXPECT_EQ(first, again);
    {
        Engine c;
        const std::vector<int> all = Draw(6);
        EXPECT_EQ(std::vector<int>(all.begin() + 4, all.end()), outerRest);
    }
    Random::Seed(Random::kDefaultSeed);  // the start generator as other tests expect it
}
