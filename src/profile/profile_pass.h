#pragma once

// One pass over an open initialization file, shared by the lookups of one call. The first lookup
// reads from the start; as it goes, the pass remembers where the first header of each section
// name starts, so that a later lookup starts at its section when the pass has gone by it, or goes
// on from where the pass stopped. A section that is not remembered once the pass has reached the
// end of the file is absent, and is answered without reading. The lookups themselves, and the
// rules by which they pick their line, are those of profile_reader.h.
//
// Memory stays bounded whatever the file's size: the scanner's window, and at most
// SECTION_INDEX_CAPACITY remembered sections, each a hash of its name and a position.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "profile/profile_scanner.h"

namespace tombolix {

// How many sections a pass remembers. A file with more still reads right: a lookup of a section
// that the pass went by without remembering it looks again from the first header it forgot.
constexpr std::size_t SECTION_INDEX_CAPACITY = 1024;

class ProfilePass {
public:
    // Reads `file` from its current position, `window` bytes at a time; the caller keeps
    // ownership and does not move the file's position while the pass lives.
    explicit ProfilePass(std::FILE* file, std::size_t window = READ_WINDOW);
    ProfilePass(const ProfilePass&) = delete;
    ProfilePass& operator=(const ProfilePass&) = delete;

    // Makes the next read start where the keys before the first header start.
    void StartAtLeadingKeys();
    // Makes the next read start at or before the first header named `section` (trimmed), but
    // after every header that the pass went by and knows is not it; false when the pass knows
    // there is no such header.
    bool StartAtSection(std::string_view section);

    // As the scanner's, remembering the headers they read for the lookups to come.
    bool NextLine(ProfileRecord& record);
    bool NextBracketLine(ProfileRecord& record);

    ProfileText Value() { return scanner_.Value(); }
    TextEncoding Encoding() const { return scanner_.Encoding(); }
    void SetValueCapacity(std::size_t capacity) { scanner_.SetValueCapacity(capacity); }

private:
    bool Went(bool read, const ProfileRecord& record);
    void Remember(const ProfileText& name, const TextPosition& start);

    ProfileScanner scanner_;
    TextPosition start_;
    // Every header before this was seen; at the end of the text, its offset is the largest.
    TextPosition frontier_;
    // The first header of each name, by ProfileNameHash.
    std::unordered_map<std::uint64_t, TextPosition> sections_;
    // The first header that the pass did not remember, once SECTION_INDEX_CAPACITY was reached.
    std::optional<TextPosition> forgotten_;
    // Where the lines of the section being read start: its header, or the start of the text.
    std::optional<TextPosition> section_;
};

}  // namespace tombolix
