#include "input.h"

#include <cstdio>
#include <new>

namespace tombolix {

std::optional<std::string> WholeFileBuffer(std::uint64_t size, std::string& problem) {
    // A size past what a string can hold would otherwise wrap, on a 32-bit build, to a smaller
    // one, and only part of the file would be read.
    if (size > std::string().max_size()) {
        problem = TOO_LARGE_TO_HOLD;
        return std::nullopt;
    }
    try {
        return std::string(static_cast<std::size_t>(size), '\0');
    } catch (const std::bad_alloc&) {
        problem = TOO_LARGE_TO_HOLD;
        return std::nullopt;
    }
}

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

std::string InputName(const std::string& operand) {
    return operand == "-" ? "<stdin>" : operand;
}

std::optional<std::string> ReadStandardInput(std::string& problem) {
    return ReadStream(stdin, problem);
}

}  // namespace tombolix
