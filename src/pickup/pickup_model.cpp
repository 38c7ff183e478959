#include "pickup/pickup_model.h"

#include "profile/profile_reader.h"
#include "tombolix.h"

namespace tombolix {

namespace {

// Whether a lookup can ask for the stored name `name` (ProfileNameAnswers).
bool Askable(const ProfileText& name) {
    return name.length <= PROFILE_NAME_CAPACITY && name.kept.size() == name.length;
}

}  // namespace

PickupModel ReadPickupModel(std::string_view contents) {
    PickupModel model;
    model.scanner = std::make_unique<ProfileScanner>(contents, REPLY_CAPACITY);
    model.encoding = model.scanner->Encoding();
    model.sections.push_back({{}, 0, {}, {}});
    ProfileRecord record;
    while (model.scanner->NextLine(record)) {
        if (record.kind == LineKind::Section) {
            if (Askable(record.name) && record.name.length > 0) {
                model.firstSections.emplace(FoldProfileName(record.name.kept),
                                            model.sections.size());
            }
            model.sections.push_back({record.name, record.line, {}, {}});
            continue;
        }
        if (record.opensWithBracket) {
            model.unclosedHeaders.push_back(record);
        }
        if (record.kind == LineKind::Entry) {
            Section& section = model.sections.back();
            if (Askable(record.name)) {
                section.firstKeys.emplace(FoldProfileName(record.name.kept), section.keys.size());
            }
            section.keys.push_back({record.name, model.scanner->Value(), record.line});
        }
    }
    return model;
}

int NameColumn(const ProfileText& name) {
    return static_cast<int>(name.column) + 1;
}

int ValueColumn(const ProfileText& value) {
    const bool quoted = ProfileValueLength(value) + 2 == value.length;
    return static_cast<int>(value.column + (quoted ? 1 : 0)) + 1;
}

const Section* FindSection(const PickupModel& model, std::string_view name) {
    if (name.size() > PROFILE_NAME_CAPACITY) {
        return nullptr;
    }
    if (LeadingKeysAnswer(name)) {
        return &model.sections.front();
    }
    const auto found = model.firstSections.find(FoldProfileName(TrimBlanks(name)));
    return found == model.firstSections.end() ? nullptr : &model.sections[found->second];
}

const Key* FindKey(const Section& section, std::string_view name) {
    if (name.size() > PROFILE_NAME_CAPACITY) {
        return nullptr;
    }
    const auto found = section.firstKeys.find(FoldProfileName(TrimBlanks(name)));
    return found == section.firstKeys.end() ? nullptr : &section.keys[found->second];
}

std::optional<std::string> LookUpValue(const PickupModel& model, std::string_view section,
                                       std::string_view key, std::size_t capacity) {
    if (capacity == 0 || !ProfileNamesFit(section, key)) {
        return std::nullopt;
    }
    const Section* found = FindSection(model, section);
    const Key* entry = found ? FindKey(*found, key) : nullptr;
    if (entry == nullptr) {
        return std::nullopt;
    }
    return std::string(ProfileValueAnswer(entry->value, capacity, model.encoding));
}

std::optional<std::int32_t> LookUpInt(const PickupModel& model, std::string_view section,
                                      std::string_view key) {
    if (!ProfileNamesFit(section, key)) {
        return std::nullopt;
    }
    const Section* found = FindSection(model, section);
    const Key* entry = found ? FindKey(*found, key) : nullptr;
    return entry ? ProfileIntOfValue(entry->value) : std::nullopt;
}

}  // namespace tombolix
