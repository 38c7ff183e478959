#include "pickup_model.h"

#include "platform/profile_syntax.h"

namespace tombolix {

PickupModel ReadPickupModel(std::string_view contents) {
    PickupModel model;
    model.sections.push_back({"", 0, {}});
    const std::vector<std::string_view> lines = SplitProfileLines(contents);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ProfileLine parsed = ParseProfileLine(lines[i]);
        const int line = static_cast<int>(i) + 1;
        if (parsed.kind == LineKind::Section) {
            model.sections.push_back({parsed.name, line, {}});
        } else if (parsed.kind == LineKind::Entry) {
            model.sections.back().keys.push_back({parsed.name, parsed.value, line});
        }
    }
    return model;
}

const Section* FindSection(const PickupModel& model, std::string_view name) {
    name = TrimBlanks(name);
    // Asked for the empty name, the reader reads the keys before the first header and stops at
    // the first header, whatever its name.
    if (name.empty()) {
        return &model.sections.front();
    }
    for (const Section& section : model.sections) {
        if (section.line > 0 && ProfileNamesEqual(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

const Key* FindKey(const Section& section, std::string_view name) {
    name = TrimBlanks(name);
    for (const Key& key : section.keys) {
        if (ProfileNamesEqual(key.name, name)) {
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
    return std::string(ProfileValueInBuffer(entry->value, capacity));
}

std::optional<std::int32_t> LookUpInt(const PickupModel& model, std::string_view section,
                                      std::string_view key) {
    const std::optional<std::string> value =
        LookUpValue(model, section, key, PROFILE_INTEGER_CAPACITY);
    return value ? ProfileIntOfValue(*value) : std::nullopt;
}

}  // namespace tombolix
