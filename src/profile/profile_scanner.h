#pragma once

// The one reading of an initialization file: its text, in the encoding its start announces
// (profile_encoding.h), cut into line records as the Windows reader cuts it. The library's
// lookups read records from an open file, the tool's checks from a whole file in memory.
//
// A line ends at LF, CRLF or a lone CR. Its first non-blank byte decides its kind: ";" a comment;
// "[" a section header when a "]" follows anywhere on the line, the name running to the last
// "]"; otherwise a line holding "=" defines a key, named by what stands before the first "=",
// with the rest as its value; anything else defines nothing. Names and values are trimmed and cut
// at a NUL byte (ProfileText). No length of a line, blank run, name or value changes its record:
// from a file, only a bounded window of the text is in memory at a time, and of a longer name or
// value the first bytes are kept and the rest is measured.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "profile/profile_encoding.h"
#include "profile/profile_syntax.h"

namespace tombolix {

// How much of a file's text the scanner holds at a time. The fuzz build makes it small, so that
// its inputs reach the lines that cross the window's edge.
#ifndef TOMBOLIX_READ_WINDOW
#define TOMBOLIX_READ_WINDOW (64 * 1024)
#endif
constexpr std::size_t READ_WINDOW = TOMBOLIX_READ_WINDOW;

enum class LineKind {
    Empty,    // nothing but blanks
    Comment,  // first non-blank byte is ";"
    Section,  // first non-blank byte is "[", and a "]" follows on the line
    Entry,    // a key line: holds "="
    Text,     // anything else; defines nothing
};

struct ProfileRecord {
    LineKind kind = LineKind::Empty;
    int line = 0;  // from 1, as editors count; only NextLine counts lines
    // The first non-blank byte is "[": a Section, or a line that looks like a header but has no
    // "]" (an Entry when it holds "=", else Text).
    bool opensWithBracket = false;
    // Section: between the "[" and the last "]". Entry: before the first "=". Text: the line.
    ProfileText name;
};

class ProfileScanner {
public:
    // Reads `file` from its current position; the caller keeps ownership. Values keep enough
    // bytes for ProfileValueInBuffer with up to `valueCapacity`.
    ProfileScanner(std::FILE* file, std::size_t valueCapacity);
    // Reads `text`, the bytes of a whole file, which must outlive the scanner.
    ProfileScanner(std::string_view text, std::size_t valueCapacity);
    ~ProfileScanner();
    ProfileScanner(const ProfileScanner&) = delete;
    ProfileScanner& operator=(const ProfileScanner&) = delete;

    TextEncoding Encoding() const;

    // The next line; false at the end of the text. The record's views stay valid until the next
    // call, and, for text in memory, as long as the scanner.
    bool NextLine(ProfileRecord& record);

    // Skips to the next line that opens with "[", the only lines that can start a section, and
    // reads it as NextLine does; false when there is none. Faster than NextLine where most lines
    // do not matter; the lines it skips are not counted.
    bool NextBracketLine(ProfileRecord& record);

    // The value of the line last read, when it is an Entry: what follows the first "=". Valid as
    // the record's views are.
    ProfileText Value();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tombolix
