#include "pickup/generator.h"

namespace tombolix {

Generator SeedGenerator(std::uint32_t seed) {
    return Generator{seed};
}

int NextValue(Generator& generator) {
    generator.state = generator.state * 214013u + 2531011u;
    return static_cast<int>((generator.state >> 16) & 0x7fffu);
}

}  // namespace tombolix
