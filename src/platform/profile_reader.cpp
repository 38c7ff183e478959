#include "platform/profile_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/profile_syntax.h"

namespace tombolix {

namespace {

constexpr std::size_t NOT_SEARCHED = SIZE_MAX;

// A window on the file. Lines are handed out as views into `buffer`; a line that does not fit
// is handed out as its first LINE_CAPACITY bytes, and its rest is skipped on the next call.
struct LineReader {
    std::FILE* file;
    std::unique_ptr<char[]> buffer;
    std::size_t begin = 0;  // start of the unread text
    std::size_t end = 0;    // end of the bytes read so far
    // The next LF and CR at or after `begin`, or `end` when there is none in the window. Each is
    // searched once per window, so a file is scanned once for each, whatever its line lengths.
    std::size_t nextLf = NOT_SEARCHED;
    std::size_t nextCr = NOT_SEARCHED;
    bool atEndOfFile = false;
    bool inCutLine = false;
    // While headers are sought: whether only blanks stand between the last line break and
    // `begin`, so that a "[" there would open a line.
    bool beginStartsLine = true;
};

struct Line {
    std::string_view text;
    bool cut;
};

enum class Fill { More, Full, EndOfFile };

// Moves the unread text to the front and reads more behind it.
Fill Refill(LineReader& reader) {
    if (reader.begin > 0) {
        std::memmove(reader.buffer.get(), reader.buffer.get() + reader.begin,
                     reader.end - reader.begin);
        reader.end -= reader.begin;
        reader.begin = 0;
    }
    reader.nextLf = reader.nextCr = NOT_SEARCHED;
    if (reader.end == LINE_CAPACITY) {
        return Fill::Full;
    }
    if (reader.atEndOfFile) {
        return Fill::EndOfFile;
    }
    const std::size_t got =
        std::fread(reader.buffer.get() + reader.end, 1, LINE_CAPACITY - reader.end, reader.file);
    if (got == 0) {
        reader.atEndOfFile = true;
        return Fill::EndOfFile;
    }
    reader.end += got;
    return Fill::More;
}

std::size_t NextByte(const LineReader& reader, char wanted, std::size_t& cached) {
    if (cached == NOT_SEARCHED || cached < reader.begin) {
        const void* hit =
            std::memchr(reader.buffer.get() + reader.begin, wanted, reader.end - reader.begin);
        cached = hit == nullptr ? reader.end : static_cast<const char*>(hit) - reader.buffer.get();
    }
    return cached;
}

// The end of the current line in the window, or `end` when the window holds no line break.
// A CRLF ends the line at the CR and leaves an empty line behind, which reads as nothing.
std::size_t LineEnd(LineReader& reader) {
    return std::min(NextByte(reader, '\n', reader.nextLf), NextByte(reader, '\r', reader.nextCr));
}

// Skips the rest of a cut line and returns its last non-blank byte, if it has one.
std::optional<char> FinishCutLine(LineReader& reader) {
    std::optional<char> last;
    while (reader.inCutLine) {
        if (reader.begin == reader.end && Refill(reader) != Fill::More) {
            reader.inCutLine = false;
            break;
        }
        const std::size_t stop = LineEnd(reader);
        for (std::size_t i = stop; i > reader.begin; --i) {
            if (!IsProfileBlank(reader.buffer[i - 1])) {
                last = reader.buffer[i - 1];
                break;
            }
        }
        if (stop < reader.end) {
            reader.begin = stop + 1;
            reader.inCutLine = false;
        } else {
            reader.begin = reader.end;
        }
    }
    return last;
}

bool NextLine(LineReader& reader, Line& line) {
    FinishCutLine(reader);
    for (;;) {
        const std::size_t stop = LineEnd(reader);
        if (stop < reader.end) {
            line = {{reader.buffer.get() + reader.begin, stop - reader.begin}, false};
            reader.begin = stop + 1;
            return true;
        }
        switch (Refill(reader)) {
            case Fill::More:
                break;
            case Fill::Full:
                line = {{reader.buffer.get(), LINE_CAPACITY}, true};
                reader.begin = reader.end;
                reader.inCutLine = true;
                return true;
            case Fill::EndOfFile:
                if (reader.begin == reader.end) {
                    return false;
                }
                line = {{reader.buffer.get() + reader.begin, reader.end - reader.begin}, false};
                reader.begin = reader.end;
                return true;
        }
    }
}

void SkipByteOrderMark(LineReader& reader) {
    while (reader.end < 3 && Refill(reader) == Fill::More) {
    }
    if (reader.end >= 3 && std::memcmp(reader.buffer.get(), "\xEF\xBB\xBF", 3) == 0) {
        reader.begin = 3;
    }
}

bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// Moves `begin` to the start of the next line whose first non-blank byte is "[", the only lines
// that matter outside the wanted section; false at the end of the file. Rather than going line by
// line, it looks for "[" and checks what precedes it, since most lines hold none.
bool SkipToBracketLine(LineReader& reader) {
    FinishCutLine(reader);
    reader.beginStartsLine = true;
    for (;;) {
        const char* const window = reader.buffer.get();
        const void* hit = std::memchr(window + reader.begin, '[', reader.end - reader.begin);
        if (hit != nullptr) {
            const std::size_t bracket = static_cast<const char*>(hit) - window;
            std::size_t start = bracket;
            while (start > reader.begin && IsProfileBlank(window[start - 1]) &&
                   !IsLineBreak(window[start - 1])) {
                --start;
            }
            if (start > reader.begin ? IsLineBreak(window[start - 1]) : reader.beginStartsLine) {
                reader.begin = start;
                return true;
            }
            reader.begin = bracket + 1;
            reader.beginStartsLine = false;
            continue;
        }
        std::size_t tail = reader.end;
        while (tail > reader.begin && IsProfileBlank(window[tail - 1]) &&
               !IsLineBreak(window[tail - 1])) {
            --tail;
        }
        if (tail > reader.begin) {
            reader.beginStartsLine = IsLineBreak(window[tail - 1]);
        }
        reader.begin = reader.end;
        if (Refill(reader) != Fill::More) {
            return false;
        }
    }
}

// The value of an entry whose line was cut. Its rest is read here, so the views into the window
// are copied first. Such a value is longer than the window, which is longer than any buffer, so
// only whether a quote closes it is still open.
std::string CutLineValue(LineReader& reader, const ProfileLine& entry, std::size_t capacity) {
    const std::string inWindow(ProfileValueInBuffer(entry.value, capacity));
    const std::string opening(entry.value.substr(0, capacity + 1));
    const std::optional<char> closing = FinishCutLine(reader);
    // With the rest of the line blank, or a NUL byte ending the value early, the window holds
    // all of the value that counts.
    if (!closing || opening.find('\0') != std::string::npos) {
        return inWindow;
    }
    const bool quoted =
        !opening.empty() && IsProfileQuote(opening.front()) && opening.front() == *closing;
    return opening.substr(quoted ? 1 : 0, capacity - 1);
}

}  // namespace

std::optional<std::string> FindProfileValue(std::FILE* file, std::string_view section,
                                            std::string_view key, std::size_t capacity) {
    if (capacity == 0 || !ProfileNamesFit(section, key)) {
        return std::nullopt;
    }
    const std::string_view wantedSection = TrimBlanks(section);
    const std::string_view wantedKey = TrimBlanks(key);
    LineReader reader{file, std::unique_ptr<char[]>(new char[LINE_CAPACITY])};
    SkipByteOrderMark(reader);

    bool inSection = wantedSection.empty();
    Line line;
    while ((inSection || SkipToBracketLine(reader)) && NextLine(reader, line)) {
        const ProfileLine parsed = ParseProfileLine(line.text);
        if (parsed.kind == LineKind::Section) {
            // Only the first section of a name is searched.
            if (inSection) {
                return std::nullopt;
            }
            inSection = ProfileNamesEqual(parsed.name, wantedSection);
            continue;
        }
        if (!inSection || parsed.kind != LineKind::Entry ||
            !ProfileNamesEqual(parsed.name, wantedKey)) {
            continue;
        }
        if (line.cut) {
            return CutLineValue(reader, parsed, capacity);
        }
        return std::string(ProfileValueInBuffer(parsed.value, capacity));
    }
    return std::nullopt;
}

std::optional<std::int32_t> FindProfileInt(std::FILE* file, std::string_view section,
                                           std::string_view key) {
    const std::optional<std::string> value =
        FindProfileValue(file, section, key, PROFILE_INTEGER_CAPACITY);
    return value ? ProfileIntOfValue(*value) : std::nullopt;
}

}  // namespace tombolix
