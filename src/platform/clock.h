#pragma once

#include <cstdint>

namespace tombolix {

// The system's millisecond time, wrapping at 2^32. Only used as a seed, so any millisecond
// clock serves; both targets count from boot.
std::uint32_t MillisecondClock();

}  // namespace tombolix
