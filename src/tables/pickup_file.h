#pragma once

// Lookups in the pickup file: section "CODE" maps code keys to templates; every other section
// can serve as a list, with "Max" giving its number of entries and the keys 1 to Max holding
// them. The file is opened once a call and each lookup reads it anew.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile.h"

namespace tombolix {

// The section that maps code keys to templates, and the key of a list's number of entries.
constexpr std::string_view TEMPLATE_SECTION = "CODE";
constexpr std::string_view LIST_SIZE_KEY = "Max";

// Size of the full path of the pickup file, terminator included.
constexpr std::size_t PATH_CAPACITY = 255;

// The pickup file's path: `fileName` below the current directory. Nothing when the name could
// leave that directory (absolute, holding ":", or with a ".." component), when the current
// directory cannot be read, or when the path would not fit PATH_CAPACITY; the file then reads as
// absent.
std::optional<std::string> ResolvePickupPath(std::string_view fileName);

// The pickup file named `fileName`, or nothing when it is absent or cannot be read.
ProfileFileHandle OpenPickupFile(std::string_view fileName);

// The template stored for `codeKey` in section "CODE"; "" when there is none.
std::string ReadTemplate(ProfileFile& file, std::string_view codeKey);

// The list's "Max" as the profile reader reads integers; 0 when absent.
std::int32_t ReadListSize(ProfileFile& file, std::string_view listName);

// The entry keyed `index` in plain decimal; "" when absent.
std::string ReadListEntry(ProfileFile& file, std::string_view listName, std::int32_t index);

// Base 10, a leading "-" for negative values, no leading zeros.
std::string ToDecimal(std::int32_t value);

}  // namespace tombolix
