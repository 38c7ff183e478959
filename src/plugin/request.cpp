#include "plugin/request.h"

#include <cstring>
#include <string_view>

namespace tombolix {

namespace {

// The next word at `cursor`, cut off by a terminator in place of the space after it, as
// strtok does with the space as its only delimiter; nullptr when no word is left. `cursor`
// moves past the terminator.
char* CutWord(char*& cursor) {
    while (*cursor == ' ') {
        ++cursor;
    }
    if (*cursor == '\0') {
        return nullptr;
    }
    char* const word = cursor;
    cursor = std::strchr(word, ' ');
    if (cursor == nullptr) {
        cursor = word + std::strlen(word);
    } else {
        *cursor++ = '\0';
    }
    return word;
}

}  // namespace

std::optional<PickupRequest> ParseRequest(char* request) {
    char* cursor = request;
    char* words[4] = {};
    for (char*& word : words) {
        word = CutWord(cursor);
        if (word == nullptr) {
            return std::nullopt;
        }
    }
    const std::string_view codeWord = words[3];
    return PickupRequest{words[1], words[2], std::string(codeWord.substr(0, codeWord.find('=')))};
}

}  // namespace tombolix
