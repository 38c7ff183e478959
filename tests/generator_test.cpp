/*
 * Checks SeedGenerator and NextValue against known opening values for seed zero, seed one and the
 * largest 32-bit seed, drawing as many values as each case lists from one freshly seeded
 * generator.
 */
#include "pickup/generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tombolix {
namespace {

struct SeedCase {
    std::uint32_t seed;
    std::vector<int> values;
};

// The first values that the Microsoft C runtime's rand() gives after srand(seed).
const SeedCase kSeedCases[] = {
    {0, {38, 7719, 21238, 2437, 8855}},
    {1, {41, 18467, 6334, 26500, 19169}},
    {0xFFFFFFFFu, {35, 29739, 3374}},
};

TEST(GeneratorTest, FollowsTheMicrosoftRuntimeSequence) {
    for (const SeedCase& c : kSeedCases) {
        Generator generator = SeedGenerator(c.seed);
        std::vector<int> values;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // Each draw moves `generator` on, so the order of draws matters.
            values.push_back(NextValue(generator));
        }
        EXPECT_EQ(values, c.values) << "seed " << c.seed;
    }
}

}  // namespace
}  // namespace tombolix
