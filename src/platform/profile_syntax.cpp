#include "platform/profile_syntax.h"

#include <algorithm>

namespace tombolix {

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view TrimLeadingBlanks(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsProfileBlank(text[start])) {
        ++start;
    }
    return text.substr(start);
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

bool IsProfileBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view TrimBlanks(std::string_view text) {
    text = TrimLeadingBlanks(text);
    std::size_t end = text.size();
    while (end > 0 && IsProfileBlank(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

bool ProfileNamesEqual(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (LowerAscii(left[i]) != LowerAscii(right[i])) {
            return false;
        }
    }
    return true;
}

ProfileLine ParseProfileLine(std::string_view line) {
    const std::string_view text = TrimLeadingBlanks(line);
    if (text.empty()) {
        return {LineKind::Empty, {}, {}};
    }
    if (text.front() == ';') {
        return {LineKind::Comment, {}, {}};
    }
    if (text.front() == '[') {
        // A "[" line without any "]" is no header; it may still be a key line.
        const std::size_t close = text.rfind(']');
        if (close != std::string_view::npos) {
            return {LineKind::Section, TrimBlanks(text.substr(1, close - 1)), {}};
        }
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return {LineKind::Text, {}, {}};
    }
    return {LineKind::Entry, TrimBlanks(text.substr(0, equals)),
            TrimBlanks(text.substr(equals + 1))};
}

bool HasByteOrderMark(std::string_view file) {
    return file.substr(0, 3) == "\xEF\xBB\xBF";
}

std::vector<std::string_view> SplitProfileLines(std::string_view file) {
    if (HasByteOrderMark(file)) {
        file.remove_prefix(3);
    }
    std::vector<std::string_view> lines;
    while (!file.empty()) {
        const std::size_t stop = std::min(file.find('\n'), file.find('\r'));
        lines.push_back(file.substr(0, stop));
        if (stop == std::string_view::npos) {
            break;
        }
        const bool crlf = file[stop] == '\r' && stop + 1 < file.size() && file[stop + 1] == '\n';
        file.remove_prefix(stop + (crlf ? 2 : 1));
    }
    return lines;
}

bool IsProfileQuote(char c) {
    return c == '"' || c == '\'';
}

std::string_view ProfileValueInBuffer(std::string_view value, std::size_t capacity) {
    if (capacity == 0) {
        return {};
    }
    value = value.substr(0, value.find('\0'));
    if (value.size() < 2 || !IsProfileQuote(value.front()) || value.back() != value.front()) {
        return value.substr(0, capacity - 1);
    }
    // The reader copies what follows the opening quote, closing quote included, and then drops
    // the last byte copied when the whole of it had room in the buffer.
    const std::string_view quoted = value.substr(1);
    const std::string_view copied = quoted.substr(0, capacity - 1);
    return capacity >= quoted.size() ? copied.substr(0, copied.size() - 1) : copied;
}

std::optional<std::int32_t> ProfileIntOfValue(std::string_view valueInBuffer) {
    if (valueInBuffer.empty()) {
        return std::nullopt;
    }
    return ParseProfileInt(valueInBuffer);
}

std::int32_t ParseProfileInt(std::string_view text) {
    text = TrimLeadingBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0') {
        switch (text[1]) {
            case 'x':
                base = 16;
                break;
            case 'o':
                base = 8;
                break;
            case 'b':
                base = 2;
                break;
        }
        if (base != 10) {
            text.remove_prefix(2);
        }
    }
    std::uint32_t result = 0;
    for (const char c : text) {
        const unsigned digit = DigitValue(c, base);
        if (digit == base) {
            break;
        }
        result = result * base + digit;
    }
    if (negative) {
        result = 0u - result;
    }
    return static_cast<std::int32_t>(result);
}

}  // namespace tombolix
