#pragma once
// The one random generator of the game, seedable so that a seed and the same inputs replay a run.
// Whole numbers come from [lower, upper); floats from [lower, upper], both bounds included.
//
// Each engine has its own generator, as it has its own render state: two engines, one after
// another or one inside another, never draw from each other's. With no engine current the calls
// reach a start generator instead (a seed set before the engine is made), which every new engine
// copies; an engine never writes back to it.
#include <cstdint>
#include <random>

namespace Platform {

// One engine's generator (Engine::RandomState()), or the start one.
struct RandomState {
    std::mt19937_64 generator;
    // A copy of the start generator, for a new engine.
    static RandomState ForNewEngine();
};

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
    // The current engine's generator, or the start one.
    static std::mt19937_64& Generator();
};

}  // namespace Platform
