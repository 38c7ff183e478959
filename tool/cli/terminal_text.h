#pragma once

// Text from a pickup file or the command line as the tool prints it for people, and whether it
// may be coloured.

#include <string>
#include <string_view>

namespace tombolix {

// `text` with every control byte written as an escape ("\t", "\x1b", and "\u009b" for the C1
// controls in UTF-8), so that text from a file cannot move the cursor or recolour a terminal.
std::string EscapeControlBytes(std::string_view text);

// Whether standard output is a terminal that shows ANSI colours (posix/ and windows/).
bool StandardOutputShowsColour();

}  // namespace tombolix
