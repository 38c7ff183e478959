#include <windows.h>

#include "terminal_text.h"

namespace tombolix {

bool StandardOutputShowsColour() {
    // A console shows colours once it is asked to read escape sequences.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(output, &mode) &&
           SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace tombolix
