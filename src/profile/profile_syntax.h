#pragma once

// The rules by which the names and values of an initialization file read, as the Windows profile
// reader applies them. The scanner (profile_scanner.h) cuts a file into lines by them, and the
// lookups of the library and the checks of the tool compare and read what it yields by them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tombolix {

// The longest section or key name that a lookup can ask for. The Windows reader turns each name,
// with its terminator, into a UTF-16 string of at most 32767 characters. A longer name is taken
// for no name at all, which asks for the list of every key, or, seen under Wine, crashes the
// process; so a longer name reads as absent, on every platform alike.
constexpr std::size_t PROFILE_NAME_CAPACITY = 32766;

// Whether a lookup can ask for `section` and `key`: neither is longer than PROFILE_NAME_CAPACITY.
bool ProfileNamesFit(std::string_view section, std::string_view key);

// Bytes 0x09 to 0x0D, the space, and 0x1A, the old end-of-file mark, which the Windows reader
// takes for a blank wherever it trims.
inline bool IsProfileBlank(char c) {
    // A bit a blank, tested with one shift: the trims and the scanner ask this of most bytes
    // they look at.
    constexpr std::uint64_t BLANKS = 0x1'0400'3E00u;
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' && (BLANKS >> byte & 1) != 0;
}

std::string_view TrimBlanks(std::string_view text);

// LF and CR, the bytes that end a line: LF, CRLF or a lone CR.
inline bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// How long the line break at `at` in `text` is: 2 for CRLF, 1 for LF or a lone CR, 0 for none.
inline std::size_t LineBreakLength(std::string_view text, std::size_t at) {
    if (at >= text.size() || !IsLineBreak(text[at])) {
        return 0;
    }
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

// A name or a value as a line of the file holds it: blanks trimmed at both ends, then cut at its
// first NUL byte, which ends every string the Windows reader compares or hands out (blanks before
// the NUL stay). Only the first bytes of a long text are kept; `length` is the whole of it.
struct ProfileText {
    std::string_view kept;   // the first min(length, what the reader kept) bytes
    std::size_t length = 0;  // of the whole text
    char last = '\0';        // the text's last byte, when it is not empty
    std::size_t column = 0;  // where the text starts in its line, from 0, in bytes
};

// Whether the stored name `name` answers a lookup of `asked`, which the caller has trimmed
// (TrimBlanks: blanks around a name asked for do not count): ASCII letters compare without case.
// A name longer than PROFILE_NAME_CAPACITY answers nothing.
inline bool ProfileNameAnswers(const ProfileText& name, std::string_view asked);

// The eight bytes of `word` with their ASCII capitals in lower case, all at once: a byte's high
// bit, once its own is cleared, tells whether it lies at or above "A" and whether above "Z".
inline std::uint64_t LowerAsciiWord(std::uint64_t word) {
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    constexpr std::uint64_t HIGHS = ONES * 0x80;
    const std::uint64_t low = word & ~HIGHS;
    const std::uint64_t fromA = low + ONES * (0x80 - 'A');
    const std::uint64_t pastZ = low + ONES * (0x7F - 'Z');
    const std::uint64_t capitals = (fromA ^ pastZ) & ~word & HIGHS;
    return word | capitals >> 2;
}

// Section and key names compare as ASCII, case-insensitively. Every lookup compares names with
// the lines it reads, so they are compared eight folded bytes at a time, the last bytes in two
// pieces that may overlap.
inline bool ProfileNamesEqual(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    const std::size_t size = left.size();
    const auto same = [&](std::size_t at, std::size_t width) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, left.data() + at, width);
        std::memcpy(&b, right.data() + at, width);
        return a == b || LowerAsciiWord(a) == LowerAsciiWord(b);
    };
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 <= size; at += 8) {
            if (!same(at, 8)) {
                return false;
            }
        }
        return size % 8 == 0 || same(size - 8, 8);
    }
    if (size >= 4) {
        return same(0, 4) && same(size - 4, 4);
    }
    if (size >= 2) {
        return same(0, 2) && same(size - 2, 2);
    }
    return size == 0 || same(0, 1);
}

// Whether a lookup can ask for the stored name `name` at all: it is not longer than
// PROFILE_NAME_CAPACITY, and the scanner kept all of it.
inline bool ProfileNameAskable(const ProfileText& name) {
    return name.length <= PROFILE_NAME_CAPACITY && name.kept.size() == name.length;
}

inline bool ProfileNameAnswers(const ProfileText& name, std::string_view asked) {
    return ProfileNameAskable(name) && ProfileNamesEqual(name.kept, asked);
}

// `name` with its ASCII letters in lower case: two names are equal as ProfileNamesEqual compares
// them exactly when these are, so it can key an index of names.
std::string FoldProfileName(std::string_view name);

// Whether `left` comes before `right` when both are folded (FoldProfileName), bytes compared as
// unsigned: an order in which names equal as ProfileNamesEqual compares them stand together, so
// that a sorted list of names can be searched for one.
bool ProfileNameLess(std::string_view left, std::string_view right);

// A hash of FoldProfileName(`name`), made without building it.
std::uint64_t ProfileNameHash(std::string_view name);

bool IsProfileQuote(char c);

// What the Windows reader hands to a caller's buffer of `capacity` bytes for `value`. A value
// wrapped in a matching pair of double or single quotes loses that pair, blanks inside staying;
// an unmatched quote stays. The result is cut to `capacity` - 1 bytes, where the reader's way of
// dropping the closing quote after the cut makes a quoted value of exactly `capacity` - 1 bytes
// lose its last byte too. `value` must keep at least `capacity` bytes of a longer text.
std::string_view ProfileValueInBuffer(const ProfileText& value, std::size_t capacity);

// The length of the value in a buffer large enough for all of it: without its pair of quotes.
std::size_t ProfileValueLength(const ProfileText& value);

// The Windows reader reads an integer from what its value gives in a buffer of this many bytes.
constexpr std::size_t PROFILE_INTEGER_CAPACITY = 30;

// The integer that `value` gives in a buffer of PROFILE_INTEGER_CAPACITY bytes, read by
// ParseProfileInt; nothing when that is empty, which the Windows reader takes for an absent value.
std::optional<std::int32_t> ProfileIntOfValue(const ProfileText& value);

// How an integer reads: its value, and what made it.
struct ProfileInteger {
    std::int32_t value = 0;
    unsigned base = 10;    // 16, 8 or 2 after "0x", "0o" or "0b"
    bool wrapped = false;  // the number written lies outside the signed 32-bit range
};

// Reads an integer as the Windows reader does: every byte from 0x01 to 0x20 before it skipped, an
// optional "-" or "+", then "0x", "0o" or "0b" (lower case only) for base 16, 8 or 2, otherwise
// decimal (a leading zero does not mean octal). Digits run to the first byte that is not one; the
// result wraps modulo 2^32. No digits read as 0.
ProfileInteger ReadProfileInteger(std::string_view text);

// The value of ReadProfileInteger.
std::int32_t ParseProfileInt(std::string_view text);

}  // namespace tombolix
