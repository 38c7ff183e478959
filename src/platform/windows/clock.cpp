#include "platform/clock.h"

#include <windows.h>
#include <mmsystem.h>

namespace tombolix {

std::uint32_t MillisecondClock() { return timeGetTime(); }

}  // namespace tombolix
