#include "platform/clock.h"

#include <windows.h>
// mmsystem.h relies on the types that windows.h defines.
#include <mmsystem.h>

namespace tombolix {

std::uint32_t MillisecondClock() {
    return timeGetTime();
}

}  // namespace tombolix
