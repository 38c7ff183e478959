#pragma once

// A profile reader of the library's own, for platforms without one. It answers as the Windows
// reader does (the line rules are in profile_syntax.h) and is plain C++, so it builds anywhere.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tombolix {

// Lines are examined up to their first LINE_CAPACITY bytes: a section header or key name has to
// end within them. Of the rest of a longer line only its last non-blank byte is read, which
// decides whether a quoted value is closed; the value itself is cut long before. The fuzz build
// sets a small capacity so that its inputs reach cut lines.
#ifndef TOMBOLIX_LINE_CAPACITY
#define TOMBOLIX_LINE_CAPACITY (64 * 1024)
#endif
constexpr std::size_t LINE_CAPACITY = TOMBOLIX_LINE_CAPACITY;

// Reads `file` forward in one pass and returns the value of `key` in the first section named
// `section`, or nothing when that section or key is absent or a name is longer than
// PROFILE_NAME_CAPACITY. Names are compared with blanks trimmed, ASCII case-insensitively; keys
// before the first section header belong to the section with the empty name; in a section the
// first key of a name wins. The value comes as the Windows reader hands it to a caller's buffer
// of `capacity` bytes (ProfileValueInBuffer).
//
// Lines end at LF, CRLF or a lone CR; a UTF-8 byte-order mark at the start is skipped. Memory use
// is bounded by LINE_CAPACITY whatever the file's size. The caller keeps ownership of `file`.
std::optional<std::string> FindProfileValue(std::FILE* file, std::string_view section,
                                            std::string_view key, std::size_t capacity);

// The value of `key` in `section` read as an integer (ParseProfileInt) from what it gives in a
// buffer of PROFILE_INTEGER_CAPACITY bytes, or nothing when it is absent or empty there, as for
// the Windows reader.
std::optional<std::int32_t> FindProfileInt(std::FILE* file, std::string_view section,
                                           std::string_view key);

}  // namespace tombolix
