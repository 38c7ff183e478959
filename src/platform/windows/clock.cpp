#include "platform/clock.h"

#include <mmsystem.h>
#include <windows.h>

namespace tombolix {

std::uint32_t MillisecondClock() {
    return timeGetTime();
}

}  // namespace tombolix
