#include "profile/profile_pass.h"

#include <limits>

namespace tombolix {

namespace {

// Whether any lookup can ask for the section `name` (ProfileNameAnswers): one without a name is
// asked for by none.
bool Askable(const ProfileText& name) {
    return name.length > 0 && name.length <= PROFILE_NAME_CAPACITY &&
           name.kept.size() == name.length;
}

}  // namespace

// Values keep nothing until a lookup says how much it wants.
ProfilePass::ProfilePass(std::FILE* file, std::size_t window)
    : scanner_(file, 0, window), start_(scanner_.Here()), frontier_(start_) {}

void ProfilePass::StartAtLeadingKeys() {
    scanner_.Release();
    section_ = start_;
    scanner_.Seek(start_);
}

bool ProfilePass::StartAtSection(std::string_view section) {
    scanner_.Release();
    section_.reset();
    const auto found = sections_.find(ProfileNameHash(section));
    // Another name of the same hash would have taken the place first, so the header wanted is
    // there or further on.
    if (found != sections_.end()) {
        return scanner_.Seek(found->second);
    }
    if (forgotten_) {
        return scanner_.Seek(*forgotten_);
    }
    if (frontier_.offset == std::numeric_limits<std::uint64_t>::max()) {
        return false;
    }
    return scanner_.Seek(frontier_);
}

bool ProfilePass::NextLine(ProfileRecord& record) {
    // The lines of a section are read once its header answered: the next lookup of the call is
    // likely to want it again.
    if (section_) {
        scanner_.Hold(*section_);
    }
    return Went(scanner_.NextLine(record), record);
}

bool ProfilePass::NextBracketLine(ProfileRecord& record) {
    const bool read = Went(scanner_.NextBracketLine(record), record);
    if (read && record.kind == LineKind::Section) {
        section_ = scanner_.LineStart();
    }
    return read;
}

bool ProfilePass::Went(bool read, const ProfileRecord& record) {
    if (!read) {
        frontier_.offset = std::numeric_limits<std::uint64_t>::max();
        return false;
    }
    const TextPosition start = scanner_.LineStart();
    if (start.offset >= frontier_.offset) {
        if (record.kind == LineKind::Section) {
            Remember(record.name, start);
        }
        frontier_ = scanner_.Here();
    }
    return true;
}

void ProfilePass::Remember(const ProfileText& name, const TextPosition& start) {
    if (!Askable(name)) {
        return;
    }
    const std::uint64_t hash = ProfileNameHash(name.kept);
    if (sections_.count(hash) != 0) {
        return;
    }
    if (sections_.size() == SECTION_INDEX_CAPACITY) {
        if (!forgotten_) {
            forgotten_ = start;
        }
        return;
    }
    sections_.emplace(hash, start);
}

}  // namespace tombolix
