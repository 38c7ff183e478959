#include "pickup_model.h"

#include "profile/profile_reader.h"
#include "tombolix.h"

namespace tombolix {

PickupModel ReadPickupModel(std::string_view contents) {
    PickupModel model;
    model.scanner = std::make_unique<ProfileScanner>(contents, REPLY_CAPACITY);
    model.encoding = model.scanner->Encoding();
    model.sections.push_back({{}, 0, {}});
    ProfileRecord record;
    while (model.scanner->NextLine(record)) {
        if (record.kind == LineKind::Section) {
            model.sections.push_back({record.name, record.line, {}});
            continue;
        }
        if (record.opensWithBracket) {
            model.unclosedHeaders.push_back(record);
        }
        if (record.kind == LineKind::Entry) {
            model.sections.back().keys.push_back(
                {record.name, model.scanner->Value(), record.line});
        }
    }
    return model;
}

const Section* FindSection(const PickupModel& model, std::string_view name) {
    if (name.size() > PROFILE_NAME_CAPACITY) {
        return nullptr;
    }
    if (LeadingKeysAnswer(name)) {
        return &model.sections.front();
    }
    name = TrimBlanks(name);
    for (const Section& section : model.sections) {
        if (section.line > 0 && ProfileNameAnswers(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

const Key* FindKey(const Section& section, std::string_view name) {
    name = TrimBlanks(name);
    for (const Key& key : section.keys) {
        if (ProfileNameAnswers(key.name, name)) {
            return &key;
        }
    }
    return nullptr;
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
