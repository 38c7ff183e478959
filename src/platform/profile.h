#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tombolix {

// Lookups in an initialization file through the platform's profile reader. Both read the file
// anew; a missing file, section or key gives the default.

// The value of `key` in `section`, cut to REPLY_CAPACITY - 1 bytes; "" when absent.
std::string ProfileString(const std::string& path, std::string_view section, std::string_view key);

// The value of `key` in `section` read as an integer; `fallback` when absent or empty.
std::int32_t ProfileInt(const std::string& path, std::string_view section, std::string_view key,
                        std::int32_t fallback);

}  // namespace tombolix
