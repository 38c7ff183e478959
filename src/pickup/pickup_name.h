#pragma once

// Which names of a pickup file a request may give: the plug-in reads only those, and the tool
// refuses the others, since no call can read them.

#include <cstddef>
#include <string_view>

namespace tombolix {

// Size of the full path of the pickup file (current directory, separator, name), terminator
// included.
constexpr std::size_t PATH_CAPACITY = 255;

// Whether `fileName` stays below the current directory: not empty, not absolute (a leading "/"
// or "\"), without ":" (a drive or a stream), and without a ".." component. "/" and "\" both
// separate components, on every platform.
bool StaysBelowCurrentDirectory(std::string_view fileName);

}  // namespace tombolix
