#pragma once
// The one random generator of the game, seedable so that a seed and the same inputs replay a run.
// Whole numbers come from [lower, upper); floats from [lower, upper], both bounds included.
#include <cstdint>
#include <random>

namespace Platform {

class Random {
public:
    // The seed of a run that names none.
    static constexpr uint64_t kDefaultSeed = 0x5eed5eedULL;
    static void Seed(uint64_t seed);
    static int Range(int lowerIncluded, int upperExcluded);
    static float Range(float lowerIncluded, float upperIncluded);
    // A float in [0, 1].
    static float Value();

private:
    static std::mt19937_64& Engine();
};

}  // namespace Platform
