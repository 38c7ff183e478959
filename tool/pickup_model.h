#pragma once

// A whole pickup file as the library's reader sees it, for the checks that look at all of it at
// once. It is made from the same line rules as the reader (profile_syntax.h), and a test holds
// its lookups to the reader's answers on the reader's corpus.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

struct Key {
    std::string_view name;
    std::string_view value;  // trimmed, as the line holds it
    int line;
};

struct Section {
    std::string_view name;
    int line;  // 0 for the keys before the first header
    std::vector<Key> keys;
};

struct PickupModel {
    std::vector<Section> sections;  // the first holds the keys before the first header
};

// Views into `contents`, which must outlive the model.
PickupModel ReadPickupModel(std::string_view contents);

// The section that a lookup of `name` reads: the first of that name; nothing when there is none.
const Section* FindSection(const PickupModel& model, std::string_view name);

// The key that a lookup of `name` in `section` finds: the first of that name.
const Key* FindKey(const Section& section, std::string_view name);

// What a string lookup gives, as FindProfileValue, and an integer lookup, as FindProfileInt.
std::optional<std::string> LookUpValue(const PickupModel& model, std::string_view section,
                                       std::string_view key, std::size_t capacity);
std::optional<std::int32_t> LookUpInt(const PickupModel& model, std::string_view section,
                                      std::string_view key);

}  // namespace tombolix
