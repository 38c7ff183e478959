#pragma once

// Expansion of a template: every list token, a "[" through the next "]", is replaced by an entry
// drawn at random from the list that the text between the brackets names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pickup/generator.h"

namespace tombolix {

// A list token of a template: a "[" through the next "]".
struct ListToken {
    std::size_t position;
    std::size_t length;
    std::string_view listName;  // the text between the brackets
};

struct ProfileFile;
struct PickupModel;

// What a scan of a template finds.
struct TemplateScan {
    std::vector<ListToken> tokens;
    // Where a "[" with no "]" after it stands, if one does; it and the rest of the text stay.
    std::optional<std::size_t> unterminated;
};

// The list tokens of `templateText`, left to right. The search for the next token starts after
// the "]" of the last.
TemplateScan FindListTokens(std::string_view templateText);

// Replaces each list token from left to right by a pick from `source`, the pickup file open for
// a call (ProfileFile) or held in memory (const PickupModel), which pickup_file.h reads. A list
// whose "Max" is 0 or absent gives an empty pick and takes no value from `generator`; any other
// list takes exactly one. Picks are inserted as they stand: the scan goes on after them, so a
// token inside a pick stays literal. A "[" with no "]" after it stays, with the rest of the text.
template <typename PickupSource>
std::string ExpandTemplate(std::string_view templateText, PickupSource& source,
                           Generator& generator);

extern template std::string ExpandTemplate(std::string_view, ProfileFile&, Generator&);
extern template std::string ExpandTemplate(std::string_view, const PickupModel&, Generator&);

// The entry number that a draw takes for the generator's value `value` from a list whose "Max"
// is `count` (not 0): from 1 to |count|.
std::int32_t DrawIndex(int value, std::int32_t count);

// How many entries a list whose "Max" is `count` offers the draws: |count|, as a negative count
// draws like its absolute value.
std::int64_t ListLength(std::int32_t count);

// The highest entry number that any draw from a list whose "Max" is `count` (not 0) can take:
// |count|, or fewer where the generator's values end first.
std::int64_t HighestDraw(std::int32_t count);

// `text` with the first occurrence of `from` at or after `start` replaced by `to`; unchanged when
// there is none.
std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to,
                         std::size_t start);

}  // namespace tombolix
