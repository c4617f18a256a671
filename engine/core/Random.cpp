#include "engine/core/Random.h"

#include "engine/core/Engine.h"

namespace Platform {

namespace {
RandomState& StartState() {
    static RandomState start{std::mt19937_64(Random::kDefaultSeed)};
    return start;
}
}  // namespace

RandomState RandomState::ForNewEngine() { return StartState(); }

std::mt19937_64& Random::Generator() {
    return (Engine::HasCurrent() ? Engine::Current().Randoms() : StartState()).generator;
}

void Random::Seed(uint64_t seed) { Generator().seed(seed); }

int Random::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    // Rejection sampling keeps every value equally likely and the sequence the same on every platform.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t x;
    do {
        x = Generator()();
    } while (x >= limit);
    return static_cast<int>(lo + static_cast<int64_t>(x % span));
}

float Random::Value() {
    // 24 bits give every float step of [0, 1], with 1 itself reachable.
    const uint64_t x = Generator()() >> 40;
    return static_cast<float>(static_cast<double>(x) / static_cast<double>((1ULL << 24) - 1));
}

float Random::Range(float lo, float hi) { return lo + (hi - lo) * Value(); }

}  // namespace Platform
