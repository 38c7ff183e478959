#include "profile/profile_scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tombolix {

namespace {

constexpr std::size_t NOT_SEARCHED = SIZE_MAX;

// A blank within a line.
bool IsInlineBlank(char c) {
    return IsProfileBlank(c) && !IsLineBreak(c);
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

struct ProfileScanner::State {
    std::FILE* file = nullptr;
    TextEncoding encoding = TextEncoding::Bytes;
    TextDecoder decoder{TextEncoding::Bytes};
    std::unique_ptr<char[]> buffer;  // from a file: the window, or the raw bytes before decoding
    std::string decoded;             // the decoded text: all of it in memory, a window from a file
    const char* window = nullptr;
    std::size_t begin = 0;  // start of the unread text
    std::size_t end = 0;    // end of the text in the window
    // The next LF and CR at or after `begin`, or `end` when there is none in the window. Each is
    // searched once per window, so the text is scanned once for each, whatever its line lengths.
    std::size_t nextLf = NOT_SEARCHED;
    std::size_t nextCr = NOT_SEARCHED;
    bool rawAtEnd = false;
    bool skipLf = false;  // the last line ended at a CR, so a LF right after it is part of that
    int line = 0;
    LineParser parser;

    void SetWindow(const char* text, std::size_t size) {
        window = text;
        begin = 0;
        end = size;
        nextLf = nextCr = NOT_SEARCHED;
    }

    void StartDecoding(EncodingMark mark, std::string_view first) {
        encoding = mark.encoding;
        decoder = TextDecoder{mark.encoding};
        DecodeText(decoder, first.substr(mark.length), decoded);
    }

    // The next stretch of text, once the window is used up; false at the end of the text.
    bool Fill() {
        if (file == nullptr || rawAtEnd) {
            return false;
        }
        if (encoding == TextEncoding::Bytes) {
            const std::size_t got = std::fread(buffer.get(), 1, READ_WINDOW, file);
            rawAtEnd = got == 0;
            SetWindow(buffer.get(), got);
            return got > 0;
        }
        decoded.clear();
        while (decoded.size() < READ_WINDOW && !rawAtEnd) {
            const std::size_t got = std::fread(buffer.get(), 1, READ_WINDOW, file);
            DecodeText(decoder, std::string_view(buffer.get(), got), decoded);
            if (got == 0) {
                FinishText(decoder, decoded);
                rawAtEnd = true;
            }
        }
        SetWindow(decoded.data(), decoded.size());
        return !decoded.empty();
    }

    std::size_t NextByte(char wanted, std::size_t& cached) const {
        if (cached == NOT_SEARCHED || cached < begin) {
            const void* hit = std::memchr(window + begin, wanted, end - begin);
            cached = hit == nullptr ? end : static_cast<const char*>(hit) - window;
        }
        return cached;
    }

    bool NextLine(ProfileRecord& record) {
        parser.Begin();
        for (;;) {
            if (begin == end) {
                // Text in memory stays; a file's window is about to be read over.
                if (file != nullptr) {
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
            const std::size_t stop = std::min(NextByte('\n', nextLf), NextByte('\r', nextCr));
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
};

ProfileScanner::ProfileScanner(std::FILE* file, std::size_t valueCapacity) : state_(new State) {
    State& state = *state_;
    state.file = file;
    state.buffer.reset(new char[READ_WINDOW]);
    std::size_t got = 0;
    while (got < BYTE_ORDER_MARK_CAPACITY) {
        const std::size_t more = std::fread(state.buffer.get() + got, 1, READ_WINDOW - got, file);
        if (more == 0) {
            break;
        }
        got += more;
    }
    const std::string_view first(state.buffer.get(), got);
    const EncodingMark mark = DetectEncoding(first);
    if (mark.encoding == TextEncoding::Bytes) {
        state.SetWindow(state.buffer.get(), got);
    } else {
        state.StartDecoding(mark, first);
        state.SetWindow(state.decoded.data(), state.decoded.size());
    }
    state.rawAtEnd = got == 0;
    state.parser.key.keep = state.parser.header.keep = PROFILE_NAME_CAPACITY + 1;
    state.parser.value.keep = valueCapacity + 1;
}

ProfileScanner::ProfileScanner(std::string_view text, std::size_t valueCapacity)
    : state_(new State) {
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
    state.parser.value.keep = valueCapacity + 1;
}

ProfileScanner::~ProfileScanner() = default;

TextEncoding ProfileScanner::Encoding() const {
    return state_->encoding;
}

bool ProfileScanner::NextLine(ProfileRecord& record) {
    return state_->NextLine(record);
}

bool ProfileScanner::NextBracketLine(ProfileRecord& record) {
    return state_->SkipToBracketLine() && state_->NextLine(record);
}

ProfileText ProfileScanner::Value() {
    LineParser& parser = state_->parser;
    if (!parser.sawEquals) {
        return {};
    }
    parser.FlushValue();
    return parser.value.Text();
}

}  // namespace tombolix
