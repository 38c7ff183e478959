#pragma once

// One pass over an open initialization file, shared by the lookups of one call. The first lookup
// reads from the start; as it goes, the pass remembers where the first header of each section
// name starts, so that a later lookup starts at its section when the pass has gone by it, or goes
// on from where the pass stopped. A section that the pass has not seen by the end of the file is
// absent, and is answered without reading. The lookups themselves, and the rules by which they
// pick their line, are those of profile_reader.h.
//
// Memory stays bounded whatever the file's size: the scanner's window; at most
// SECTION_INDEX_CAPACITY sections seen in passing, each a hash of its name and a position, in one
// table, held in the pass itself for a small file; the sections that the lookups asked for, found
// or absent, in the same table; and, once more sections went by than that, a fixed set of bits for
// the names of those not remembered.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "profile/profile_scanner.h"

namespace tombolix {

// How many of the sections that a pass goes by it remembers. A lookup of a section that the pass
// went by without remembering it looks again from the first header it did not remember.
constexpr std::size_t SECTION_INDEX_CAPACITY = 1024;

class ProfilePass {
public:
    // Reads `source` through the caller's `window` of `windowSize` bytes (ProfileScanner), a
    // file of about `fileSize` bytes, which sizes the table of sections.
    ProfilePass(ProfileSource source, char* window, std::size_t windowSize, std::uint64_t fileSize);
    // Reads `file` from its current position, `window` bytes at a time; the caller keeps
    // ownership and does not move the file's position while the pass lives.
    explicit ProfilePass(std::FILE* file, std::size_t window = READ_WINDOW);
    ProfilePass(const ProfilePass&) = delete;
    ProfilePass& operator=(const ProfilePass&) = delete;

    // The slots of the table of sections that the pass holds itself: enough for a file of less
    // than 16 KB, so that a pass over one takes no allocation.
    static constexpr std::size_t INLINE_SLOTS = 25;

    // Makes the next read start where the keys before the first header start.
    void StartAtLeadingKeys();

    // Where the reads of a lookup of a section start.
    enum class SectionStart {
        Absent,  // the pass knows there is none, or the file cannot be read there
        Header,  // at or before the first header that answers it, after every header that the
                 // pass knows is not that one
        Lines,   // right after that header, which the pass went by before
    };
    // Makes the next read start for a lookup of `section` (trimmed, and valid until the next
    // Start).
    SectionStart StartAtSection(std::string_view section);

    // As the scanner's, remembering the headers they read for the lookups to come.
    bool NextBracketLine(ProfileRecord& record);
    bool NextKeyLine(ProfileRecord& record, std::string_view key);

    ProfileText Value() { return scanner_.Value(); }
    TextEncoding Encoding() const { return scanner_.Encoding(); }
    void SetValueCapacity(std::size_t capacity) { scanner_.SetValueCapacity(capacity); }

private:
    // A section of the table: the hash of its name (0 for an empty slot), and where its first
    // header starts.
    struct Section {
        std::uint64_t hash;
        TextPosition start;
    };

    // Notes the line just read, or the end of the text; a header at the frontier is remembered
    // unless `remember` is false.
    bool Went(bool read, const ProfileRecord& record, bool remember = true);
    // Takes the header just read, which answers `name`, for the section whose lines the lookup
    // under way reads.
    void Enter(std::string_view name);
    bool SeekFrom(const TextPosition& position);
    // Starts at the start of the text, with an empty table of `slots` slots.
    void StartTable(std::size_t slots);
    void Remember(const ProfileText& name, const TextPosition& start);
    bool MayHaveForgotten(std::uint64_t hash) const;
    // The slot that holds the table's hash `hash`, or the empty slot where it would go.
    std::size_t SlotOf(std::uint64_t hash) const;
    // The section of the name whose hash is `hash`, or nothing.
    const Section* Find(std::uint64_t hash) const;
    // Takes `start` for `hash`, unless the table holds that hash already.
    void Insert(std::uint64_t hash, const TextPosition& start);

    ProfileScanner scanner_;
    TextPosition start_;
    // Every header before this was seen; at the end of the text, its offset is the largest.
    // While the scanner reads on from it, the frontier is where the scanner is.
    TextPosition frontier_;
    bool atFrontier_ = true;
    // The first header of each name, by ProfileNameHash, in an open-addressed table that is
    // never more than two thirds full; a position at the largest offset for a section that a
    // lookup found absent. Its slots are `inlineSections_` or, for a larger file or once the
    // table grows, `grownSections_`.
    Section* sections_ = nullptr;
    std::size_t slots_ = 0;
    std::size_t sectionCount_ = 0;
    Section inlineSections_[INLINE_SLOTS];
    std::vector<Section> grownSections_;
    // Once sections_ holds SECTION_INDEX_CAPACITY of the sections seen in passing: the first
    // header not remembered, and two bits set for the name of each one, by its hash.
    std::optional<TextPosition> forgotten_;
    std::vector<std::uint64_t> forgottenNames_;
    // The section that the lookup under way asks for, until its header is found.
    std::optional<std::string_view> sought_;
    std::uint64_t soughtHash_ = 0;
    // Where the lines of the section being read start: its header, or the start of the text.
    std::optional<TextPosition> section_;
    // The section whose lines a lookup read last, which the next lookup, of the same list, is
    // likely to ask for again: its name, when it is short enough to keep here (none when
    // `lastNameLength_` is 0, as no section is sought by the empty name), its header, and the
    // start of its lines.
    static constexpr std::size_t LAST_NAME_CAPACITY = 64;
    char lastName_[LAST_NAME_CAPACITY];
    std::size_t lastNameLength_ = 0;
    TextPosition lastHeader_;
    TextPosition lastLines_;
};

}  // namespace tombolix
