#include "input.h"

#include <cstdio>

namespace tombolix {

std::optional<std::string> ReadStream(std::FILE* stream, std::string& problem) {
    std::string contents;
    char buffer[64 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        if (contents.size() + got > STANDARD_INPUT_CAPACITY) {
            problem = "longer than " + std::to_string(STANDARD_INPUT_CAPACITY >> 20) + " MiB";
            return std::nullopt;
        }
        contents.append(buffer, got);
    }
    return contents;
}

std::optional<std::string> ReadStandardInput(std::string& problem) {
    return ReadStream(stdin, problem);
}

}  // namespace tombolix
