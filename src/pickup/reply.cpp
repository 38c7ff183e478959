#include "pickup/reply.h"

#include <cstring>
#include <string>

#include "profile/profile_encoding.h"
#include "tombolix.h"

namespace tombolix {

void FormatReply(char* reply, std::string_view target, std::string_view text) {
    std::string line = "NOTICE ";
    line += target;
    line += ' ';
    line += text;
    const std::size_t length = Utf8CutPosition(line, REPLY_CAPACITY - 1);
    std::memcpy(reply, line.data(), length);
    reply[length] = '\0';
}

}  // namespace tombolix
