#include "profile/profile_pass.h"

#include <algorithm>
#include <limits>

namespace tombolix {

namespace {

constexpr std::uint64_t AT_END = std::numeric_limits<std::uint64_t>::max();

// Bits for the names of the sections not remembered: 64 KiB, which keeps a lookup's chance of
// looking again for nothing small even with some hundred thousand such sections.
constexpr int FORGOTTEN_NAME_BIT_WIDTH = 19;
constexpr std::size_t FORGOTTEN_NAME_BITS = std::size_t{1} << FORGOTTEN_NAME_BIT_WIDTH;

// Whether any lookup can ask for the section `name`: one without a name is asked for by none.
bool Askable(const ProfileText& name) {
    return name.length > 0 && ProfileNameAskable(name);
}

// The hash's bits stirred (the finalizer of SplitMix64), since names that differ only in their
// last bytes, as list names often do, differ in few bits of it.
std::uint64_t Stirred(std::uint64_t hash) {
    hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9u;
    hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBu;
    return hash ^ (hash >> 31);
}

// The two bits of a name's hash, from two ends of its stirred bits.
std::size_t FirstBit(std::uint64_t hash) {
    return static_cast<std::size_t>(Stirred(hash) >> (64 - FORGOTTEN_NAME_BIT_WIDTH));
}
std::size_t SecondBit(std::uint64_t hash) {
    return static_cast<std::size_t>(Stirred(hash) % FORGOTTEN_NAME_BITS);
}

bool BitSet(const std::vector<std::uint64_t>& bits, std::size_t bit) {
    return (bits[bit / 64] >> (bit % 64) & 1) != 0;
}

// A table's hash of a name: never 0, which marks an empty slot.
std::uint64_t TableHash(std::uint64_t hash) {
    return hash == 0 ? 1 : hash;
}

// Slots for `sections` at most two thirds full.
constexpr std::size_t SlotsFor(std::size_t sections) {
    return sections + sections / 2 + 1;
}

// The sections that a table made for a file of `fileSize` bytes has room for before it grows:
// about one a 2 KB, as in files of lists of some dozen entries, but no more than the pass
// remembers in passing, and beside them as many as the lookups of a template of a few tokens ask
// for. Room that goes unused is cleared all the same, on every call, so a small file gets a
// small table.
constexpr std::size_t ExpectedSections(std::uint64_t fileSize) {
    constexpr std::size_t ASKED = 8;
    return static_cast<std::size_t>(std::min<std::uint64_t>(
               std::max<std::uint64_t>(fileSize / 2048, 8), SECTION_INDEX_CAPACITY)) +
           ASKED;
}

// The slot where the search for `hash` starts among `slots`: the high bits of the stirred hash
// scaled, which needs no division.
std::size_t FirstSlot(std::uint64_t hash, std::size_t slots) {
    return static_cast<std::size_t>((Stirred(hash) >> 32) * slots >> 32);
}

}  // namespace

static_assert(SlotsFor(ExpectedSections(0)) <= ProfilePass::INLINE_SLOTS,
              "the table of a small file must fit in the pass");

// Values keep nothing until a lookup says how much it wants.
ProfilePass::ProfilePass(ProfileSource source, char* window, std::size_t windowSize,
                         std::uint64_t fileSize)
    : scanner_(source, 0, window, windowSize) {
    StartTable(SlotsFor(ExpectedSections(fileSize)));
}

ProfilePass::ProfilePass(std::FILE* file, std::size_t window) : scanner_(file, 0, window) {
    StartTable(SlotsFor(ExpectedSections(0)));
}

void ProfilePass::StartTable(std::size_t slots) {
    scanner_.Here(start_);
    frontier_ = start_;
    if (slots <= INLINE_SLOTS) {
        // Only the hashes tell a slot in use, so only they are cleared.
        for (std::size_t slot = 0; slot < INLINE_SLOTS; ++slot) {
            inlineSections_[slot].hash = 0;
        }
        sections_ = inlineSections_;
        slots_ = INLINE_SLOTS;
    } else {
        grownSections_.resize(slots);
        sections_ = grownSections_.data();
        slots_ = slots;
    }
}

std::size_t ProfilePass::SlotOf(std::uint64_t hash) const {
    std::size_t slot = FirstSlot(hash, slots_);
    while (sections_[slot].hash != hash && sections_[slot].hash != 0) {
        slot = slot + 1 == slots_ ? 0 : slot + 1;
    }
    return slot;
}

const ProfilePass::Section* ProfilePass::Find(std::uint64_t hash) const {
    const Section& section = sections_[SlotOf(TableHash(hash))];
    return section.hash == 0 ? nullptr : &section;
}

void ProfilePass::Insert(std::uint64_t hash, const TextPosition& start) {
    if (SlotsFor(sectionCount_ + 1) > slots_) {
        // The old slots stay where they are until their sections are in the new ones.
        const std::vector<Section> grownBefore = std::move(grownSections_);
        const Section* const old = sections_;
        const std::size_t oldSlots = slots_;
        grownSections_ = std::vector<Section>(SlotsFor(2 * (sectionCount_ + 1)));
        sections_ = grownSections_.data();
        slots_ = grownSections_.size();
        sectionCount_ = 0;
        for (std::size_t slot = 0; slot < oldSlots; ++slot) {
            if (old[slot].hash != 0) {
                Insert(old[slot].hash, old[slot].start);
            }
        }
    }
    hash = TableHash(hash);
    Section& section = sections_[SlotOf(hash)];
    if (section.hash == 0) {
        section = {hash, start};
        ++sectionCount_;
    }
}

void ProfilePass::StartAtLeadingKeys() {
    scanner_.Release();
    sought_.reset();
    section_ = start_;
    SeekFrom(start_);
}

ProfilePass::SectionStart ProfilePass::StartAtSection(std::string_view section) {
    scanner_.Release();
    sought_.reset();
    section_.reset();
    if (atFrontier_) {
        scanner_.Here(frontier_);
    }
    if (lastNameLength_ != 0 &&
        ProfileNamesEqual(section, std::string_view(lastName_, lastNameLength_))) {
        section_ = lastHeader_;
        return SeekFrom(lastLines_) ? SectionStart::Lines : SectionStart::Absent;
    }
    const std::uint64_t hash = ProfileNameHash(section);
    if (const Section* found = Find(hash)) {
        if (found->start.offset == AT_END) {
            return SectionStart::Absent;
        }
        ProfileRecord header;
        if (!SeekFrom(found->start) || !NextBracketLine(header)) {
            return SectionStart::Absent;
        }
        if (header.kind == LineKind::Section && ProfileNameAnswers(header.name, section)) {
            Enter(section);
            return SectionStart::Lines;
        }
        // Another name of the same hash took the place first, so the header wanted comes later.
        sought_ = section;
        soughtHash_ = hash;
        return SectionStart::Header;
    }
    if (!MayHaveForgotten(hash) && frontier_.offset == AT_END) {
        return SectionStart::Absent;
    }
    sought_ = section;
    soughtHash_ = hash;
    return SeekFrom(MayHaveForgotten(hash) ? *forgotten_ : frontier_) ? SectionStart::Header
                                                                      : SectionStart::Absent;
}

bool ProfilePass::NextKeyLine(ProfileRecord& record, std::string_view key) {
    // The lines of a section are read once its header answered: the next lookup of the call is
    // likely to want it again.
    if (section_) {
        scanner_.Hold(*section_);
    }
    return Went(scanner_.NextKeyLine(record, key), record);
}

bool ProfilePass::NextBracketLine(ProfileRecord& record) {
    const bool read = scanner_.NextBracketLine(record);
    const bool found = read && sought_ && record.kind == LineKind::Section &&
                       ProfileNameAnswers(record.name, *sought_);
    // The header sought goes into the table below, as the one seen in passing would.
    Went(read, record, !found);
    if (!sought_) {
        return read;
    }
    // The lookup found its section, or knows that there is none: either stays known for the
    // lookups to come, whatever the number of sections seen in passing.
    if (!read) {
        TextPosition end;
        end.offset = AT_END;
        Insert(soughtHash_, end);
        sought_.reset();
    } else if (found) {
        Insert(soughtHash_, scanner_.LineStart());
        Enter(*sought_);
        sought_.reset();
    }
    return read;
}

void ProfilePass::Enter(std::string_view name) {
    section_ = scanner_.LineStart();
    lastNameLength_ = 0;
    if (name.size() <= LAST_NAME_CAPACITY) {
        std::copy(name.begin(), name.end(), lastName_);
        lastNameLength_ = name.size();
        lastHeader_ = *section_;
        scanner_.Here(lastLines_);
    }
}

bool ProfilePass::Went(bool read, const ProfileRecord& record, bool remember) {
    if (!read) {
        frontier_.offset = AT_END;
        atFrontier_ = false;
        return false;
    }
    if (atFrontier_ || scanner_.LineStart().offset >= frontier_.offset) {
        atFrontier_ = true;
        if (record.kind == LineKind::Section && remember) {
            Remember(record.name, scanner_.LineStart());
        }
    }
    return true;
}

bool ProfilePass::SeekFrom(const TextPosition& position) {
    if (atFrontier_) {
        scanner_.Here(frontier_);
    }
    atFrontier_ = position.offset == frontier_.offset;
    return scanner_.Seek(position);
}

void ProfilePass::Remember(const ProfileText& name, const TextPosition& start) {
    if (!Askable(name)) {
        return;
    }
    const std::uint64_t hash = ProfileNameHash(name.kept);
    // Once one is forgotten, the names remembered need not be looked up: marking one of them
    // forgotten too only sends the lookups of other names back a little more often.
    if (!forgotten_) {
        if (sectionCount_ < SECTION_INDEX_CAPACITY) {
            Insert(hash, start);
            return;
        }
        if (Find(hash) != nullptr) {
            return;
        }
        forgotten_ = start;
        forgottenNames_.assign(FORGOTTEN_NAME_BITS / 64, 0);
    }
    forgottenNames_[FirstBit(hash) / 64] |= std::uint64_t{1} << (FirstBit(hash) % 64);
    forgottenNames_[SecondBit(hash) / 64] |= std::uint64_t{1} << (SecondBit(hash) % 64);
}

bool ProfilePass::MayHaveForgotten(std::uint64_t hash) const {
    return forgotten_ && BitSet(forgottenNames_, FirstBit(hash)) &&
           BitSet(forgottenNames_, SecondBit(hash));
}

}  // namespace tombolix
