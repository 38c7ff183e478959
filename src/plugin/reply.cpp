#include "plugin/reply.h"

#include <cstring>
#include <string>

#include "tombolix.h"

namespace tombolix {

namespace {

bool IsContinuationByte(unsigned char c) {
    return (c & 0xC0u) == 0x80u;
}

// How many bytes the UTF-8 sequence that `lead` starts has; 0 when `lead` starts none.
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2u && lead <= 0xDFu) {
        return 2;
    }
    if (lead >= 0xE0u && lead <= 0xEFu) {
        return 3;
    }
    if (lead >= 0xF0u && lead <= 0xF4u) {
        return 4;
    }
    return 0;
}

// Where to cut `line` to at most `limit` bytes. The cut moves back to the start of a UTF-8
// sequence that it would split; text that is not UTF-8 there is cut at the limit.
std::size_t CutPosition(std::string_view line, std::size_t limit) {
    if (line.size() <= limit) {
        return line.size();
    }
    std::size_t start = limit;
    while (start > 0 && limit - start < 3 &&
           IsContinuationByte(static_cast<unsigned char>(line[start]))) {
        --start;
    }
    if (start == limit) {
        return limit;
    }
    const std::size_t length = SequenceLength(static_cast<unsigned char>(line[start]));
    return length > limit - start ? start : limit;
}

}  // namespace

void FormatReply(char* reply, std::string_view target, std::string_view text) {
    std::string line = "NOTICE ";
    line += target;
    line += ' ';
    line += text;
    const std::size_t length = CutPosition(line, REPLY_CAPACITY - 1);
    std::memcpy(reply, line.data(), length);
    reply[length] = '\0';
}

}  // namespace tombolix
