/*
 * Draws numbers from one generator held in the application state, so the same seed and the same
 * order of calls give the same results.
 */
#include "engine/core/random.hpp"

#include <random>

#include "engine/core/app_state.hpp"

namespace engine {
namespace {
struct SharedGenerator {
    // Until InitState is called, the seed comes from the system.
    std::mt19937_64 engine{std::random_device{}()};
};

std::mt19937_64& Generator() { return AppState<SharedGenerator>().engine; }
}  // namespace

void Random::InitState(std::uint64_t seed) { Generator().seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
    // An empty range returns without a draw, leaving the sequence where it was.
    if (maxExclusive <= minInclusive) return minInclusive;
    // Modulo of a 64-bit draw: bias is negligible for game ranges and stays reproducible.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(Generator()() % span));
}

float Random::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * value();
}

float Random::value() {
    // Keeps the top 53 bits, which a double holds exactly; the divisor is their maximum, so 1 can
    // be reached.
    return static_cast<float>(static_cast<double>(Generator()() >> 11) / static_cast<double>((1ULL << 53) - 1));
}

}  // namespace engine
