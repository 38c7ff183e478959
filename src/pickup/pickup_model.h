#pragma once

// A whole pickup file as text in memory, as the library's reader sees it: the scanner's records,
// gathered into sections, and looked up by the reader's rules (profile_reader.h). It is one of
// the two sources that the lookups of pickup_file.h read, and the checks that look at all of a
// file at once read it too. A test holds its lookups to the reader's answers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "profile/profile_scanner.h"

namespace tombolix {

struct Key {
    ProfileText name;
    ProfileText value;
    int line;
};

struct Section {
    ProfileText name;
    int line;  // 0 for the keys before the first header
    std::vector<Key> keys;
    // The first key of each name that a lookup can ask for, by FoldProfileName.
    std::unordered_map<std::string, std::size_t> firstKeys;
};

struct PickupModel {
    TextEncoding encoding = TextEncoding::Bytes;
    std::vector<Section> sections;  // the first holds the keys before the first header
    // The first section of each name that a lookup can ask for, by FoldProfileName.
    std::unordered_map<std::string, std::size_t> firstSections;
    // Lines that open with "[" but have no "]": no header, so their section goes on.
    std::vector<ProfileRecord> unclosedHeaders;
    std::unique_ptr<ProfileScanner> scanner;  // holds the text that the views point into
};

// Views into `contents`, or into the model's own decoded text, so `contents` must outlive the
// model. Values keep what a buffer of REPLY_CAPACITY bytes shows of them.
PickupModel ReadPickupModel(std::string_view contents);

// Where a name starts in its line, from 1.
int NameColumn(const ProfileText& name);

// Where the text of `value` that a reply shows starts in its line, from 1: after an opening quote
// that the reader drops.
int ValueColumn(const ProfileText& value);

// The section that a lookup of `name` reads: the first that answers it; nothing when there is
// none.
const Section* FindSection(const PickupModel& model, std::string_view name);

// The key that a lookup of `name` in `section` finds: the first that answers it.
const Key* FindKey(const Section& section, std::string_view name);

// What a string lookup gives, as FindProfileValue, and an integer lookup, as FindProfileInt.
std::optional<std::string> LookUpValue(const PickupModel& model, std::string_view section,
                                       std::string_view key, std::size_t capacity);
std::optional<std::int32_t> LookUpInt(const PickupModel& model, std::string_view section,
                                      std::string_view key);

}  // namespace tombolix
