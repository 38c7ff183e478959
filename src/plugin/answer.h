#pragma once

#include <cstdint>

namespace tombolix {

// The whole of one Pickup call with the generator seeded from `seed`: cut the request, open the
// pickup file it names, and answer from it. `reply` stays untouched when there is no template or
// the request has fewer than four words. The answer comes from one version of the file: a call
// during which the file was written in place answers again.
void AnswerRequest(char* request, char* reply, std::uint32_t seed);

}  // namespace tombolix
