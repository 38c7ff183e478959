#pragma once

#include <cstdint>

namespace tombolix {

// The whole of one Pickup call with the generator seeded from `seed`: cut the request, fetch the
// code's template, expand it and write the reply. `reply` stays untouched when there is no
// template or the request has fewer than four words.
void AnswerRequest(char* request, char* reply, std::uint32_t seed);

}  // namespace tombolix
