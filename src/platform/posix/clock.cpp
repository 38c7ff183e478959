#include "platform/clock.h"

#include <time.h>

namespace tombolix {

std::uint32_t MillisecondClock() {
    // Monotonic, like the Windows clock that counts from boot; the seed is its low 32 bits.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(milliseconds);
}

}  // namespace tombolix
