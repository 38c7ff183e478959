#pragma once

// The rules by which an initialization file reads, as the Windows profile reader applies them.
// They work on one line at a time and are shared by everything that reads a pickup file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tombolix {

// The longest section or key name that a lookup can ask for. The Windows reader turns each name,
// with its terminator, into a UTF-16 string of at most 32767 characters. A longer name is taken
// for no name at all, which asks for the list of every key, or, seen under Wine, crashes the
// process; so a longer name reads as absent, on every platform alike.
constexpr std::size_t PROFILE_NAME_CAPACITY = 32766;

// Whether a lookup can ask for `section` and `key`: neither is longer than PROFILE_NAME_CAPACITY.
bool ProfileNamesFit(std::string_view section, std::string_view key);

// Bytes 0x09 to 0x0D and the space.
bool IsProfileBlank(char c);

std::string_view TrimBlanks(std::string_view text);

// Section and key names compare as ASCII, case-insensitively.
bool ProfileNamesEqual(std::string_view left, std::string_view right);

enum class LineKind {
    Empty,    // nothing but blanks
    Comment,  // first non-blank byte is ";"
    Section,  // first non-blank byte is "[", and a "]" follows on the line
    Entry,    // a key line: holds "="
    Text,     // anything else; defines nothing
};

struct ProfileLine {
    LineKind kind;
    // Section: the text between the "[" and the last "]", trimmed. Entry: the text before the
    // first "=", trimmed.
    std::string_view name;
    // Entry: the text after the first "=", trimmed; quotes stay (see ProfileValueInBuffer).
    std::string_view value;
};

// `line` holds no line break.
ProfileLine ParseProfileLine(std::string_view line);

// The lines of a whole file, without their line breaks: a line ends at LF, CRLF or a lone CR,
// and the last one needs no line break. A UTF-8 byte-order mark at the start is not part of the
// first line. Line N of a file, as editors count, is element N - 1.
std::vector<std::string_view> SplitProfileLines(std::string_view file);

// Whether `file` starts with a UTF-8 byte-order mark.
bool HasByteOrderMark(std::string_view file);

bool IsProfileQuote(char c);

// What the Windows reader hands to a caller's buffer of `capacity` bytes for the trimmed value
// `value`. A NUL byte ends the value. A value wrapped in a matching pair of double or single
// quotes loses that pair, blanks inside staying; an unmatched quote stays. The result is cut to
// `capacity` - 1 bytes, where the reader's way of dropping the closing quote after the cut makes
// a quoted value of exactly `capacity` - 1 bytes lose its last byte too.
std::string_view ProfileValueInBuffer(std::string_view value, std::size_t capacity);

// The Windows reader reads an integer from what its value gives in a buffer of this many bytes.
constexpr std::size_t PROFILE_INTEGER_CAPACITY = 30;

// The integer that a value gives in a buffer of PROFILE_INTEGER_CAPACITY bytes
// (ProfileValueInBuffer), read by ParseProfileInt; nothing when that is empty, which the Windows
// reader takes for an absent value.
std::optional<std::int32_t> ProfileIntOfValue(std::string_view valueInBuffer);

// Reads an integer as the Windows reader does: leading blanks, an optional "-" or "+", then "0x",
// "0o" or "0b" (lower case only) for base 16, 8 or 2, otherwise decimal (a leading zero does not
// mean octal). Digits run to the first byte that is not one; the result wraps modulo 2^32. No
// digits read as 0.
std::int32_t ParseProfileInt(std::string_view text);

}  // namespace tombolix
