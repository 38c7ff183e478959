#pragma once

#include <cstdint>

namespace tombolix {

// The Microsoft C runtime's rand() algorithm, kept in a value that belongs to one call. The same
// seed gives the same values on every target, and the host's own rand() state is left alone.
struct Generator {
    std::uint32_t state;
};

// The largest value NextValue returns.
constexpr int GENERATOR_MAX = 32767;

Generator SeedGenerator(std::uint32_t seed);

// Advances the generator and returns a value from 0 to GENERATOR_MAX.
int NextValue(Generator& generator);

}  // namespace tombolix
