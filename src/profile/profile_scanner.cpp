#include "profile/profile_scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace tombolix {

namespace {

constexpr std::size_t NOT_SEARCHED = SIZE_MAX;

// UndefinedBehaviorSanitizer checks a call through a function pointer with a handler of its C++
// runtime, which a host written in C that loads the sanitized library does not have; the
// source's one call is left out of that check.
#if defined(__clang__)
#define NOT_CHECKED_AS_A_CALL_THROUGH_A_POINTER __attribute__((no_sanitize("function")))
#else
#define NOT_CHECKED_AS_A_CALL_THROUGH_A_POINTER
#endif

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A blank within a line.
bool IsInlineBlank(char c) {
    return IsProfileBlank(c) && !IsLineBreak(c);
}

constexpr std::uint64_t BYTE_ONES = 0x0101010101010101u;
constexpr std::uint64_t BYTE_HIGHS = BYTE_ONES * 0x80;

// The bytes of `word` that equal `c`, each marked by its high bit and nothing else: adding 0x7F
// to a byte's low seven bits sets its high bit unless they are 0, and no carry crosses bytes.
std::uint64_t ByteMarks(std::uint64_t word, char c) {
    const std::uint64_t differences = word ^ (BYTE_ONES * static_cast<unsigned char>(c));
    return ~(((differences & ~BYTE_HIGHS) + ~BYTE_HIGHS) | differences) & BYTE_HIGHS;
}

// Where the first byte that `marks` (not 0) marks lies in the word that ByteMarks was given, as
// it was copied from memory: its lowest byte there on a little-endian machine, its highest on a
// big-endian one.
std::size_t FirstMarked(std::uint64_t marks) {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return static_cast<std::size_t>(first == 1 ? __builtin_ctzll(marks) : __builtin_clzll(marks)) /
           8;
}

// A name or value of the line being read, given piece by piece: its leading blanks skipped, cut
// at a NUL byte, its first `keep` bytes kept and the rest only measured. While the kept bytes
// lie in one run of the text they are a view into it; Detach copies them out before the text
// they lie in goes away.
struct Field {
    std::size_t keep = 0;
    const char* view = nullptr;
    std::string owned;
    bool isOwned = false;
    std::size_t kept = 0;
    std::size_t length = 0;  // after the leading blanks, up to a NUL
    std::size_t end = 0;     // `length` less the trailing blanks
    char last = '\0';        // the byte at `end` - 1
    char lastByte = '\0';    // the byte at `length` - 1
    bool started = false;
    bool stopped = false;  // at a NUL byte
    std::size_t column = 0;

    void Reset() {
        view = nullptr;
        isOwned = false;
        kept = length = end = 0;
        last = lastByte = '\0';
        started = stopped = false;
        column = 0;
    }

    // `mayHoldNul`: false when the caller knows that `part` holds no NUL byte.
    void Append(std::string_view part, std::size_t partColumn, bool mayHoldNul = true) {
        if (stopped) {
            return;
        }
        if (!started) {
            std::size_t skip = 0;
            while (skip < part.size() && IsProfileBlank(part[skip])) {
                ++skip;
            }
            part.remove_prefix(skip);
            if (part.empty()) {
                return;
            }
            started = true;
            column = partColumn + skip;
        }
        const void* nul = mayHoldNul ? std::memchr(part.data(), '\0', part.size()) : nullptr;
        if (nul != nullptr) {
            part = part.substr(0, static_cast<const char*>(nul) - part.data());
            stopped = true;
        }
        Keep(part);
        if (stopped) {
            // Blanks before the NUL stay.
            end = length + part.size();
            last = part.empty() ? lastByte : part.back();
        } else {
            for (std::size_t i = part.size(); i > 0; --i) {
                if (!IsProfileBlank(part[i - 1])) {
                    end = length + i;
                    last = part[i - 1];
                    break;
                }
            }
        }
        length += part.size();
        if (!part.empty()) {
            lastByte = part.back();
        }
    }

    void Keep(std::string_view part) {
        const std::size_t take = std::min(keep - std::min(keep, kept), part.size());
        if (take == 0) {
            return;
        }
        if (!isOwned && (kept == 0 || view + kept == part.data())) {
            if (kept == 0) {
                view = part.data();
            }
        } else {
            Detach();
            owned.append(part.data(), take);
        }
        kept += take;
    }

    void Detach() {
        if (!isOwned) {
            owned.assign(view == nullptr ? "" : view, kept);
            isOwned = true;
        }
    }

    // The text as far as `textEnd`, whose last byte is `textLast`.
    ProfileText Text(std::size_t textEnd, char textLast) const {
        const char* data = isOwned ? owned.data() : view;
        return {std::string_view(data == nullptr ? "" : data, std::min(kept, textEnd)), textEnd,
                textLast, column};
    }
    ProfileText Text() const { return Text(end, last); }
};

// The record of one line, made from its pieces.
struct LineParser {
    enum class Phase { Start, Name, Value, Ignored };
    Phase phase = Phase::Start;
    bool bracket = false;
    bool sawEquals = false;
    bool sawClose = false;
    bool comment = false;
    bool fed = false;  // any byte of the line, so the end of the text after it ends a line
    std::size_t column = 0;
    Field key;
    Field header;  // on a "[" line: what follows the "["
    Field value;
    std::size_t closeEnd = 0;  // the header's text up to the last "]" so far
    char closeLast = '\0';
    // The first piece of the value, read into `value` only once it is asked for or more of it
    // comes, since most lines a lookup reads are not the key it wants.
    std::string_view pendingValue;
    std::size_t pendingColumn = 0;
    bool pendingMayHoldNul = false;

    void Begin() {
        phase = Phase::Start;
        bracket = sawEquals = sawClose = comment = fed = false;
        column = 0;
        key.Reset();
        value.Reset();
        pendingValue = {};
        closeEnd = 0;
        closeLast = '\0';
    }

    void HeaderAppend(std::string_view part, std::size_t partColumn) {
        const std::size_t close = part.rfind(']');
        if (close == std::string_view::npos) {
            header.Append(part, partColumn);
            return;
        }
        header.Append(part.substr(0, close), partColumn);
        closeEnd = header.end;
        closeLast = header.last;
        sawClose = true;
        header.Append(part.substr(close), partColumn + close);
    }

    // `mayHoldNul`: false when the caller knows that `part` holds no NUL byte.
    void Feed(std::string_view part, bool mayHoldNul) {
        fed = fed || !part.empty();
        while (!part.empty()) {
            std::size_t used = part.size();
            switch (phase) {
                case Phase::Start: {
                    used = 0;
                    while (used < part.size() && IsProfileBlank(part[used])) {
                        ++used;
                    }
                    if (used == part.size()) {
                        break;
                    }
                    const char first = part[used];
                    if (first == ';') {
                        comment = true;
                        phase = Phase::Ignored;
                        used = part.size();
                        break;
                    }
                    phase = Phase::Name;
                    if (first == '[') {
                        bracket = true;
                        header.Reset();
                        header.column = column + used + 1;
                        key.Append(part.substr(used, 1), column + used);
                        ++used;
                    }
                    break;
                }
                case Phase::Name: {
                    const std::size_t equals = part.find('=');
                    const std::string_view name = part.substr(0, equals);
                    key.Append(name, column, mayHoldNul);
                    if (bracket) {
                        HeaderAppend(name, column);
                    }
                    used = name.size();
                    if (equals != std::string_view::npos) {
                        sawEquals = true;
                        value.column = column + equals + 1;
                        if (bracket) {
                            HeaderAppend(part.substr(equals, 1), column + equals);
                        }
                        used = equals + 1;
                        phase = Phase::Value;
                    }
                    break;
                }
                case Phase::Value:
                    FlushValue();
                    pendingValue = part;
                    pendingColumn = column;
                    pendingMayHoldNul = mayHoldNul;
                    if (bracket) {
                        HeaderAppend(part, column);
                    }
                    break;
                case Phase::Ignored:
                    break;
            }
            column += used;
            part.remove_prefix(used);
        }
    }

    void FlushValue() {
        if (pendingValue.data() != nullptr) {
            value.Append(pendingValue, pendingColumn, pendingMayHoldNul);
            pendingValue = {};
        }
    }

    void Detach() {
        FlushValue();
        key.Detach();
        if (bracket) {
            header.Detach();
        }
        value.Detach();
    }

    void Finish(ProfileRecord& record) const {
        record.opensWithBracket = bracket;
        record.name = {};
        if (comment) {
            record.kind = LineKind::Comment;
        } else if (phase == Phase::Start) {
            record.kind = LineKind::Empty;
        } else if (bracket && sawClose) {
            record.kind = LineKind::Section;
            record.name = header.Text(closeEnd, closeLast);
        } else if (sawEquals) {
            record.kind = LineKind::Entry;
            record.name = key.Text();
        } else {
            record.kind = LineKind::Text;
            record.name = key.Text();
        }
    }
};

}  // namespace

// A stdio stream as a ProfileSource, read from where it stood when the scanner began.
struct StdioSource {
    std::FILE* file;
    std::uint64_t at = 0;  // where the stream stands, from where the scanner began

    // Moves the stream to `offset` in steps that the C library's offsets can hold.
    bool SeekTo(std::uint64_t offset) {
        constexpr std::uint64_t step = 1 << 30;
        while (at != offset) {
            const std::uint64_t distance = at < offset ? offset - at : at - offset;
            const long move = static_cast<long>(std::min(distance, step));
            if (std::fseek(file, at < offset ? move : -move, SEEK_CUR) != 0) {
                return false;
            }
            at = at < offset ? at + move : at - move;
        }
        return true;
    }

    static std::size_t Read(void* source, std::uint64_t offset, char* buffer, std::size_t size) {
        StdioSource& stdio = *static_cast<StdioSource*>(source);
        if (!stdio.SeekTo(offset)) {
            return 0;
        }
        const std::size_t got = std::fread(buffer, 1, size, stdio.file);
        stdio.at += got;
        return got;
    }
};

struct ProfileScanner::State {
    ProfileSource source{nullptr, nullptr};  // `read` is null for text in memory
    std::optional<StdioSource> stdio;
    std::size_t windowSize = 0;  // from a file: how much is read at a time
    TextEncoding encoding = TextEncoding::Bytes;
    TextDecoder decoder{TextEncoding::Bytes};
    // From a file: the window, or the raw bytes before decoding; the caller's memory or `owned`.
    char* buffer = nullptr;
    std::unique_ptr<char[]> owned;
    std::string decoded;  // the decoded text: all of it in memory, a window from a file
    std::string next;     // from a file: the next window of decoded text, being made
    const char* window = nullptr;
    TextWindowStart windowStart;  // of the text in the window
    std::uint64_t rawRead = 0;    // bytes read from the file
    std::size_t begin = 0;        // start of the unread text
    std::size_t end = 0;          // end of the text in the window
    // The next LF at or after `begin`, or `end` when there is none in the window: searched once
    // per window, so the text is scanned once for it, whatever its line lengths.
    std::size_t nextLf = NOT_SEARCHED;
    // The start of the next line at or after `begin` that opens with "[", or `end`.
    std::size_t nextBracketLine = NOT_SEARCHED;
    // The file gave less than was asked for: it ends after what was read. A read that returns
    // nothing would throw the window away, and a later Seek may want it still.
    bool rawAtEnd = false;
    bool skipLf = false;  // the last line ended at a CR, so a LF right after it is part of that
    bool holding = false;
    std::uint64_t hold = 0;  // with `holding`: the offset of the text to keep
    TextPosition lineStart;
    int line = 0;
    LineParser parser;
    // The line last read was read whole (ReadWholeLine), not by `parser`, and this is its value.
    bool readWhole = false;
    ProfileText wholeValue;

    void SetWindow(const char* text, std::size_t size) {
        window = text;
        begin = 0;
        end = size;
        nextLf = nextBracketLine = NOT_SEARCHED;
    }

    // Reads as much as fits after the first `kept` bytes of the buffer.
    NOT_CHECKED_AS_A_CALL_THROUGH_A_POINTER
    std::size_t ReadRaw(std::size_t kept) {
        const std::size_t wanted = windowSize - kept;
        const std::size_t got = source.read(source.file, rawRead, buffer + kept, wanted);
        rawRead += got;
        rawAtEnd = got < wanted;
        return got;
    }

    // The next stretch of text, once the window is used up; false at the end of the text, when
    // the window stays as it was.
    bool Fill() {
        if (source.read == nullptr || rawAtEnd) {
            return false;
        }
        return encoding == TextEncoding::Bytes ? FillBytes() : FillDecoded();
    }

    bool FillBytes() {
        std::size_t from = end;
        if (holding && hold >= windowStart.offset && hold - windowStart.offset <= end &&
            end - (hold - windowStart.offset) <= windowSize / 2) {
            from = static_cast<std::size_t>(hold - windowStart.offset);
        }
        const std::size_t kept = end - from;
        if (kept > 0) {
            std::memmove(buffer, buffer + from, kept);
        }
        const std::size_t got = ReadRaw(kept);
        if (got == 0 && kept == 0) {
            return false;
        }
        windowStart.offset += from;
        window = buffer;
        end = kept + got;
        begin = kept;
        nextLf = nextBracketLine = NOT_SEARCHED;
        return got > 0;
    }

    bool FillDecoded() {
        const TextWindowStart start{rawRead, windowStart.offset + end, decoder};
        next.clear();
        while (next.size() < windowSize && !rawAtEnd) {
            const std::size_t got = ReadRaw(0);
            DecodeText(decoder, std::string_view(buffer, got), next);
            if (rawAtEnd) {
                FinishText(decoder, next);
            }
        }
        if (next.empty()) {
            return false;
        }
        decoded.swap(next);
        windowStart = start;
        SetWindow(decoded.data(), decoded.size());
        return true;
    }

    // Sets `position` to `index` in the window.
    void Place(TextPosition& position, std::size_t index, bool afterCr) const {
        position.offset = windowStart.offset + index;
        position.window = windowStart;
        position.skipLf = afterCr;
    }

    bool Seek(const TextPosition& position) {
        skipLf = position.skipLf;
        nextLf = nextBracketLine = NOT_SEARCHED;
        if (position.offset >= windowStart.offset && position.offset - windowStart.offset <= end) {
            begin = static_cast<std::size_t>(position.offset - windowStart.offset);
            return true;
        }
        // A file that cannot be read there gives nothing, so the text ends.
        rawAtEnd = false;
        if (encoding == TextEncoding::Bytes) {
            rawRead = position.offset;
            windowStart.offset = position.offset;
            SetWindow(buffer, ReadRaw(0));
            return true;
        }
        rawRead = position.window.raw;
        decoder = position.window.decoder;
        windowStart = position.window;
        end = 0;
        if (!FillDecoded() || position.offset - windowStart.offset > end) {
            rawAtEnd = true;
            SetWindow(window, 0);
            return false;
        }
        begin = static_cast<std::size_t>(position.offset - windowStart.offset);
        return true;
    }

    void StartDecoding(EncodingMark mark, std::string_view first) {
        encoding = mark.encoding;
        decoder = TextDecoder{mark.encoding};
        windowStart = {mark.length, 0, decoder};
        DecodeText(decoder, first.substr(mark.length), decoded);
    }

    std::size_t NextByte(char wanted, std::size_t& cached) const {
        if (cached == NOT_SEARCHED || cached < begin) {
            const void* hit = std::memchr(window + begin, wanted, end - begin);
            cached = hit == nullptr ? end : static_cast<const char*>(hit) - window;
        }
        return cached;
    }

    // The end of the line piece that starts at `begin`: a CR counts only before the next LF, so
    // each byte is searched for a CR once, within its own line.
    std::size_t LineStop() {
        const std::size_t lf = NextByte('\n', nextLf);
        const void* cr = std::memchr(window + begin, '\r', lf - begin);
        return cr == nullptr ? lf : static_cast<const char*>(cr) - window;
    }

    bool NextLine(ProfileRecord& record) {
        readWhole = false;
        parser.Begin();
        bool started = false;
        for (;;) {
            if (begin == end) {
                // Text in memory stays; a file's window is about to be read over.
                if (source.read != nullptr) {
                    parser.Detach();
                }
                if (!Fill()) {
                    if (!parser.fed) {
                        return false;
                    }
                    break;
                }
            }
            if (skipLf) {
                skipLf = false;
                if (window[begin] == '\n') {
                    ++begin;
                    continue;
                }
            }
            if (!started) {
                Place(lineStart, begin, false);
                started = true;
            }
            const std::size_t stop = LineStop();
            const std::string_view piece(window + begin, stop - begin);
            parser.Feed(piece, std::memchr(piece.data(), '\0', piece.size()) != nullptr);
            if (stop < end) {
                skipLf = window[stop] == '\r';
                begin = stop + 1;
                break;
            }
            begin = end;
        }
        parser.Finish(record);
        record.line = ++line;
        return true;
    }

    // Moves `begin` to the start of the next line whose first non-blank byte is "["; false at
    // the end of the text. Rather than going line by line, it looks for "[" and checks what
    // precedes it, since most lines hold none.
    bool SkipToBracketLine() {
        skipLf = false;
        bool beginStartsLine = true;  // only blanks stand between the last line break and `begin`
        for (;;) {
            const void* hit = std::memchr(window + begin, '[', end - begin);
            if (hit != nullptr) {
                const std::size_t bracket = static_cast<const char*>(hit) - window;
                std::size_t start = bracket;
                while (start > begin && IsInlineBlank(window[start - 1])) {
                    --start;
                }
                if (start > begin ? IsLineBreak(window[start - 1]) : beginStartsLine) {
                    begin = start;
                    return true;
                }
                begin = bracket + 1;
                beginStartsLine = false;
                continue;
            }
            std::size_t tail = end;
            while (tail > begin && IsInlineBlank(window[tail - 1])) {
                --tail;
            }
            if (tail > begin) {
                beginStartsLine = IsLineBreak(window[tail - 1]);
            }
            begin = end;
            if (!Fill()) {
                return false;
            }
        }
    }

    // Where the piece of a line that starts at `from` stops: at the first LF, CR or NUL byte at
    // or after it, or at `end`. Most lines are short, so their first bytes are looked at eight at
    // a time rather than by memchr, whose calls would cost more; the rest of a long line goes to
    // memchr.
    std::size_t PieceEndFrom(std::size_t from) const {
        constexpr std::size_t SHORT_LINE = 128;
        const std::size_t near = std::min(end, from + SHORT_LINE);
        for (; from + 8 <= near; from += 8) {
            std::uint64_t word;
            std::memcpy(&word, window + from, 8);
            const std::uint64_t marks =
                ByteMarks(word, '\n') | ByteMarks(word, '\r') | ByteMarks(word, '\0');
            if (marks != 0) {
                return from + FirstMarked(marks);
            }
        }
        while (from < near && !IsLineBreak(window[from]) && window[from] != '\0') {
            ++from;
        }
        if (from < near || near == end) {
            return from;
        }
        std::size_t stop = end;
        for (const char wanted : {'\n', '\r', '\0'}) {
            const void* hit = std::memchr(window + from, wanted, stop - from);
            stop = hit == nullptr
                       ? stop
                       : static_cast<std::size_t>(static_cast<const char*>(hit) - window);
        }
        return stop;
    }

    // The text of `line` from `from` to `to`, trimmed, as a name or value of it (Field) that keeps
    // `keep` bytes; `emptyColumn` is where an empty one stands.
    static ProfileText Trimmed(std::string_view line, std::size_t from, std::size_t to,
                               std::size_t keep, std::size_t emptyColumn) {
        while (from < to && IsProfileBlank(line[from])) {
            ++from;
        }
        while (to > from && IsProfileBlank(line[to - 1])) {
            --to;
        }
        if (from == to) {
            return {{}, 0, '\0', emptyColumn};
        }
        return {line.substr(from, std::min(keep, to - from)), to - from, line[to - 1], from};
    }

    // Reads the line at `begin` as NextLine would, when it lies whole in the window with no NUL
    // byte, as most lines do: its end found by one search, and its record made by the rules of
    // the header comment from the line as a whole rather than piece by piece by `parser`. The
    // differential tests hold the two readings to each other: the whole-file model reads every
    // line through NextLine. False, having read nothing, to leave the line to NextLine.
    bool ReadWholeLine(ProfileRecord& record) {
        const std::size_t stop = PieceEndFrom(begin);
        if (stop == end || window[stop] == '\0') {
            return false;
        }
        const std::string_view text(window + begin, stop - begin);
        std::size_t first = 0;
        while (first < text.size() && IsProfileBlank(text[first])) {
            ++first;
        }
        record.opensWithBracket = first < text.size() && text[first] == '[';
        record.name = {};
        ProfileText value;
        const std::size_t close = record.opensWithBracket ? text.rfind(']') : 0;
        if (first == text.size()) {
            record.kind = LineKind::Empty;
        } else if (text[first] == ';') {
            record.kind = LineKind::Comment;
        } else if (record.opensWithBracket && close != std::string_view::npos) {
            record.kind = LineKind::Section;
            record.name = Trimmed(text, first + 1, close, parser.header.keep, first + 1);
        } else {
            const std::size_t equals = text.find('=', first);
            record.kind = equals == std::string_view::npos ? LineKind::Text : LineKind::Entry;
            record.name = Trimmed(text, first, std::min(equals, text.size()), parser.key.keep, 0);
            if (equals != std::string_view::npos) {
                value = Trimmed(text, equals + 1, text.size(), parser.value.keep, equals + 1);
            }
        }
        record.line = PassWholeLine(stop, value);
        return true;
    }

    // Reads the line at `begin`, which opens with "[" after blanks, as ReadWholeLine would, when
    // it is a header that lies whole in the window with no NUL byte, as most do: where its last
    // "]" stands is all that it takes. False, having read nothing, otherwise.
    bool ReadHeaderLine(ProfileRecord& record) {
        std::size_t first = begin;
        while (IsInlineBlank(window[first])) {
            ++first;
        }
        const std::size_t stop = PieceEndFrom(first + 1);
        if (stop == end || window[stop] == '\0') {
            return false;
        }
        std::size_t close = stop;
        while (close > first + 1 && window[close - 1] != ']') {
            --close;
        }
        if (close == first + 1) {
            return false;
        }
        const std::string_view text(window + begin, stop - begin);
        record.kind = LineKind::Section;
        record.opensWithBracket = true;
        record.name = Trimmed(text, first + 1 - begin, close - 1 - begin, parser.header.keep,
                              first + 1 - begin);
        record.line = PassWholeLine(stop, {});
        return true;
    }

    // Goes past the line at `begin`, read whole (ReadWholeLine, ReadHeaderLine), which stops at
    // `stop`, its value `value`; the line's number.
    int PassWholeLine(std::size_t stop, const ProfileText& value) {
        readWhole = true;
        wholeValue = value;
        Place(lineStart, begin, false);
        skipLf = window[stop] == '\r';
        begin = stop + 1;
        return ++line;
    }

    // Moves `begin` to the start of the next line that may define `key` or start a section, the
    // only lines of a section that matter to a lookup of `key`; false at the end of the text.
    // A line is passed over only when its first bytes show that its name is not `key`: lines
    // that run past the window are left to NextLine.
    bool SkipToKeyLine(std::string_view key) {
        const bool searchable = !key.empty() && std::none_of(key.begin(), key.end(), [](char c) {
            return IsAsciiLetter(c);
        });
        for (;;) {
            if (begin == end && !Fill()) {
                return false;
            }
            if (skipLf) {
                skipLf = false;
                if (window[begin] == '\n') {
                    ++begin;
                    continue;
                }
            }
            if (searchable) {
                const std::size_t next = NextLineThatMayMatter(key);
                if (next != begin) {
                    skipLf = window[next - 1] == '\r';
                    begin = next;
                    continue;
                }
            }
            std::size_t first = begin;
            while (first < end && IsInlineBlank(window[first])) {
                ++first;
            }
            if (first + key.size() >= end) {
                return true;
            }
            const char c = window[first];
            if (c == '[' || (c != ';' && NameMayBe(first, key))) {
                return true;
            }
            const std::size_t stop = LineStop();
            if (stop == end) {
                return true;
            }
            skipLf = window[stop] == '\r';
            begin = stop + 1;
        }
    }

    // Where the line that opens at `start` starts, when only blanks stand before it on its line;
    // NOT_SEARCHED otherwise. `begin` starts a line.
    std::size_t LineStartBefore(std::size_t start) const {
        while (start > begin && IsInlineBlank(window[start - 1])) {
            --start;
        }
        return start == begin || IsLineBreak(window[start - 1]) ? start : NOT_SEARCHED;
    }

    std::size_t NextBracketLine() {
        if (nextBracketLine == NOT_SEARCHED || nextBracketLine < begin) {
            nextBracketLine = end;
            for (std::size_t from = begin; from < end; ++from) {
                const void* hit = std::memchr(window + from, '[', end - from);
                if (hit == nullptr) {
                    break;
                }
                from = static_cast<std::size_t>(static_cast<const char*>(hit) - window);
                const std::size_t start = LineStartBefore(from);
                if (start != NOT_SEARCHED) {
                    nextBracketLine = start;
                    break;
                }
            }
        }
        return nextBracketLine;
    }

    // Where the line that holds `from` ends: at its LF or CR, or at `end`. Lines are short, so
    // eight bytes are looked at a time here rather than by memchr, whose call would cost more.
    std::size_t LineEndFrom(std::size_t from) const {
        for (; from + 8 <= end; from += 8) {
            std::uint64_t word;
            std::memcpy(&word, window + from, 8);
            const std::uint64_t marks = ByteMarks(word, '\n') | ByteMarks(word, '\r');
            if (marks != 0) {
                return from + FirstMarked(marks);
            }
        }
        while (from < end && !IsLineBreak(window[from])) {
            ++from;
        }
        return from;
    }

    // For a `key` without letters, which a line defines only where its bytes open the line
    // after blanks: the start of the first line from `begin` on that may define it or start a
    // section, or else of the last line in the window, which may run on past it. The search goes
    // from one place where the key's first byte stands to the next, and only such a place that
    // opens its line is compared with the key; after one that is not the key, the search goes on
    // at the next line, since its value often holds the key's digits, as the numbers of a list's
    // entries do.
    std::size_t NextLineThatMayMatter(std::string_view key) {
        const std::size_t barrier = NextBracketLine();
        for (std::size_t from = begin; from < barrier;) {
            const void* hit = std::memchr(window + from, key[0], barrier - from);
            if (hit == nullptr) {
                break;
            }
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - window);
            const std::size_t start = LineStartBefore(at);
            if (start != NOT_SEARCHED) {
                if (at + key.size() >= end) {
                    return start;
                }
                // Compared here rather than by memcmp, whose call would cost more than the one
                // or two bytes that tell most lines apart.
                std::size_t same = 1;
                while (same < key.size() && window[at + same] == key[same]) {
                    ++same;
                }
                const char after = window[at + key.size()];
                if (same == key.size() &&
                    (after == '=' || after == '\0' || IsProfileBlank(after))) {
                    return start;
                }
                const std::size_t stop = LineEndFrom(at);
                if (stop == end) {
                    break;
                }
                from = stop + 1;
                continue;
            }
            // Inside a line the search goes on from the byte after, rather than from the next
            // line, which would take a scan for the line's end.
            from = at + 1;
        }
        if (barrier < end) {
            return barrier;
        }
        std::size_t last = end;
        while (last > begin && !IsLineBreak(window[last - 1])) {
            --last;
        }
        return last;
    }

    // Whether the name of a key line whose first non-blank byte is at `first` may be `key`: it
    // starts with `key`, followed by what ends a name or a blank.
    bool NameMayBe(std::size_t first, std::string_view key) const {
        const char after = window[first + key.size()];
        return (after == '=' || after == '\0' || IsProfileBlank(after)) &&
               ProfileNamesEqual(std::string_view(window + first, key.size()), key);
    }
};

ProfileScanner::ProfileScanner(ProfileSource source, std::size_t valueCapacity, char* window,
                               std::size_t windowSize)
    : state_(new (storage_) State) {
    state_->source = source;
    state_->windowSize = windowSize;
    state_->buffer = window;
    StartReading(valueCapacity);
}

ProfileScanner::ProfileScanner(std::FILE* file, std::size_t valueCapacity, std::size_t window)
    : state_(new (storage_) State) {
    State& state = *state_;
    state.stdio.emplace(StdioSource{file});
    state.source = {StdioSource::Read, &*state.stdio};
    state.windowSize = std::max(window, BYTE_ORDER_MARK_CAPACITY);
    state.owned.reset(new char[state.windowSize]);
    state.buffer = state.owned.get();
    StartReading(valueCapacity);
}

void ProfileScanner::StartReading(std::size_t valueCapacity) {
    static_assert(sizeof(State) <= STATE_CAPACITY && alignof(State) <= alignof(std::max_align_t),
                  "the state must fit the room the scanner keeps for it");
    State& state = *state_;
    const std::string_view first(state.buffer, state.ReadRaw(0));
    const EncodingMark mark = DetectEncoding(first);
    if (mark.encoding == TextEncoding::Bytes) {
        state.SetWindow(state.buffer, first.size());
    } else {
        state.StartDecoding(mark, first);
        if (state.rawAtEnd) {
            FinishText(state.decoder, state.decoded);
        }
        state.SetWindow(state.decoded.data(), state.decoded.size());
    }
    state.parser.key.keep = state.parser.header.keep = PROFILE_NAME_CAPACITY + 1;
    SetValueCapacity(valueCapacity);
}

ProfileScanner::ProfileScanner(std::string_view text, std::size_t valueCapacity)
    : state_(new (storage_) State) {
    State& state = *state_;
    const EncodingMark mark = DetectEncoding(text);
    if (mark.encoding == TextEncoding::Bytes) {
        state.SetWindow(text.data(), text.size());
    } else {
        state.StartDecoding(mark, text);
        FinishText(state.decoder, state.decoded);
        state.SetWindow(state.decoded.data(), state.decoded.size());
    }
    state.parser.key.keep = state.parser.header.keep = PROFILE_NAME_CAPACITY + 1;
    SetValueCapacity(valueCapacity);
}

ProfileScanner::~ProfileScanner() {
    state_->~State();
}

TextEncoding ProfileScanner::Encoding() const {
    return state_->encoding;
}

bool ProfileScanner::NextLine(ProfileRecord& record) {
    return state_->NextLine(record);
}

bool ProfileScanner::NextBracketLine(ProfileRecord& record) {
    return state_->SkipToBracketLine() &&
           (state_->ReadHeaderLine(record) || state_->ReadWholeLine(record) ||
            state_->NextLine(record));
}

bool ProfileScanner::NextKeyLine(ProfileRecord& record, std::string_view key) {
    return state_->SkipToKeyLine(key) &&
           (state_->ReadWholeLine(record) || state_->NextLine(record));
}

ProfileText ProfileScanner::Value() {
    if (state_->readWhole) {
        return state_->wholeValue;
    }
    LineParser& parser = state_->parser;
    if (!parser.sawEquals) {
        return {};
    }
    parser.FlushValue();
    return parser.value.Text();
}

void ProfileScanner::SetValueCapacity(std::size_t valueCapacity) {
    state_->parser.value.keep = valueCapacity + 1;
}

const TextPosition& ProfileScanner::LineStart() const {
    return state_->lineStart;
}

void ProfileScanner::Here(TextPosition& position) const {
    state_->Place(position, state_->begin, state_->skipLf);
}

bool ProfileScanner::Seek(const TextPosition& position) {
    return state_->Seek(position);
}

void ProfileScanner::Hold(const TextPosition& position) {
    state_->holding = state_->source.read != nullptr && state_->encoding == TextEncoding::Bytes;
    state_->hold = position.offset;
}

void ProfileScanner::Release() {
    state_->holding = false;
}

}  // namespace tombolix
