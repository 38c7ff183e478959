#pragma once

// The answer to one code: its template, expanded, in the reply line.

#include <cstdint>
#include <string_view>

namespace tombolix {

struct ProfileFile;
struct PickupModel;

// Writes into `reply`, a buffer of REPLY_CAPACITY bytes, the reply to `target` for the template
// of `codeKey` in `source`, the pickup file open for a call (ProfileFile) or held in memory
// (const PickupModel), expanded with a generator seeded from `seed`. False, with `reply`
// untouched, when there is no template.
template <typename PickupSource>
bool AnswerFrom(PickupSource& source, std::string_view target, std::string_view codeKey,
                std::uint32_t seed, char* reply);

extern template bool AnswerFrom(ProfileFile&, std::string_view, std::string_view, std::uint32_t,
                                char*);
extern template bool AnswerFrom(const PickupModel&, std::string_view, std::string_view,
                                std::uint32_t, char*);

}  // namespace tombolix
