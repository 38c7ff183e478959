#include <unistd.h>

#include "terminal_text.h"

namespace tombolix {

bool StandardOutputShowsColour() {
    return isatty(STDOUT_FILENO) == 1;
}

}  // namespace tombolix
