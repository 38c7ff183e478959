#pragma once

#include <string_view>

namespace tombolix {

// Writes "NOTICE <target> <text>" into `reply`, a buffer of REPLY_CAPACITY bytes. A line that
// does not fit is cut to REPLY_CAPACITY - 1 bytes, before any UTF-8 sequence that the cut would
// split, and is always terminated.
void FormatReply(char* reply, std::string_view target, std::string_view text);

}  // namespace tombolix
