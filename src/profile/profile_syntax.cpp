#include "profile/profile_syntax.h"

#include <algorithm>
#include <cstring>

namespace tombolix {

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value of `c` as a digit of `base`, or `base` when it is none.
unsigned DigitValue(char c, unsigned base) {
    unsigned digit = base;
    if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
    } else if (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'f') {
        digit = static_cast<unsigned>(LowerAscii(c) - 'a' + 10);
    }
    return digit < base ? digit : base;
}

}  // namespace

bool ProfileNamesFit(std::string_view section, std::string_view key) {
    return section.size() <= PROFILE_NAME_CAPACITY && key.size() <= PROFILE_NAME_CAPACITY;
}

std::string_view TrimBlanks(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsProfileBlank(text[start])) {
        ++start;
    }
    std::size_t end = text.size();
    while (end > start && IsProfileBlank(text[end - 1])) {
        --end;
    }
    return text.substr(start, end - start);
}

std::string FoldProfileName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = LowerAscii(c);
    }
    return folded;
}

bool ProfileNameLess(std::string_view left, std::string_view right) {
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto a = static_cast<unsigned char>(LowerAscii(left[i]));
        const auto b = static_cast<unsigned char>(LowerAscii(right[i]));
        if (a != b) {
            return a < b;
        }
    }
    return left.size() < right.size();
}

std::uint64_t ProfileNameHash(std::string_view name) {
    // FNV-1a's constants, taken eight folded bytes at a time, the last word padded with zeros;
    // the length tells apart names that differ only in that padding.
    constexpr std::uint64_t PRIME = 1099511628211u;
    std::uint64_t hash = 14695981039346656037u ^ name.size();
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ LowerAsciiWord(word)) * PRIME;
        hash ^= hash >> 32;
    };
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + at, 8);
        mix(word);
    }
    // The last bytes in pieces of four, two and one, each read whole.
    std::uint64_t last = 0;
    unsigned shift = 0;
    const std::size_t left = name.size() - at;
    if ((left & 4) != 0) {
        std::uint32_t piece;
        std::memcpy(&piece, name.data() + at, 4);
        last = piece;
        at += 4;
        shift = 32;
    }
    if ((left & 2) != 0) {
        std::uint16_t piece;
        std::memcpy(&piece, name.data() + at, 2);
        last |= std::uint64_t{piece} << shift;
        at += 2;
        shift += 16;
    }
    if ((left & 1) != 0) {
        last |= std::uint64_t{static_cast<unsigned char>(name[at])} << shift;
    }
    mix(last);
    return hash;
}

bool IsProfileQuote(char c) {
    return c == '"' || c == '\'';
}

namespace {

bool IsQuoted(const ProfileText& value) {
    return value.length >= 2 && IsProfileQuote(value.kept.front()) &&
           value.last == value.kept.front();
}

}  // namespace

std::string_view ProfileValueInBuffer(const ProfileText& value, std::size_t capacity) {
    if (capacity == 0) {
        return {};
    }
    if (!IsQuoted(value)) {
        return value.kept.substr(0, capacity - 1);
    }
    // The reader copies what follows the opening quote, closing quote included, and then drops
    // the last byte copied when the whole of it had room in the buffer.
    const std::string_view copied = value.kept.substr(1, capacity - 1);
    return capacity >= value.length - 1 ? copied.substr(0, copied.size() - 1) : copied;
}

std::size_t ProfileValueLength(const ProfileText& value) {
    return IsQuoted(value) ? value.length - 2 : value.length;
}

std::optional<std::int32_t> ProfileIntOfValue(const ProfileText& value) {
    const std::string_view inBuffer = ProfileValueInBuffer(value, PROFILE_INTEGER_CAPACITY);
    if (inBuffer.empty()) {
        return std::nullopt;
    }
    return ParseProfileInt(inBuffer);
}

ProfileInteger ReadProfileInteger(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] > '\0' && text[start] <= ' ') {
        ++start;
    }
    text.remove_prefix(start);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    ProfileInteger integer;
    if (text.size() >= 2 && text[0] == '0') {
        switch (text[1]) {
            case 'x':
                integer.base = 16;
                break;
            case 'o':
                integer.base = 8;
                break;
            case 'b':
                integer.base = 2;
                break;
        }
        if (integer.base != 10) {
            text.remove_prefix(2);
        }
    }
    std::uint32_t result = 0;
    // The magnitude written, as far as it can show a wrap: once past 2^32 it stays there.
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        const unsigned digit = DigitValue(c, integer.base);
        if (digit == integer.base) {
            break;
        }
        result = result * integer.base + digit;
        magnitude = std::min<std::uint64_t>(magnitude * integer.base + digit, 1ull << 32);
    }
    if (negative) {
        result = 0u - result;
    }
    integer.value = static_cast<std::int32_t>(result);
    integer.wrapped = magnitude > (negative ? 1ull << 31 : (1ull << 31) - 1);
    return integer;
}

std::int32_t ParseProfileInt(std::string_view text) {
    return ReadProfileInteger(text).value;
}

}  // namespace tombolix
