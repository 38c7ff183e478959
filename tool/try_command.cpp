#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>

#include "commands.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "plugin/answer.h"
#include "tombolix.h"

namespace tombolix {

namespace {

constexpr const char* TRY_HELP =
    R"(usage: tombolix try FILE CODE [--target T] [--times N] [--seed S]

Prints the replies that N calls (default 5) for CODE would give from the pickup file FILE, each
after the seed it was drawn with, so that any line can be had again with --seed. Seeds run S,
S+1, ... from --seed S, or else from the clock. The target defaults to "nick".

Exit status: 0 with replies, 1 when FILE has no template for CODE, 2 on a usage error or a file
that cannot be read.
)";

std::optional<std::uint32_t> Number(const std::string& text) {
    try {
        std::size_t used = 0;
        const unsigned long long value = std::stoull(text, &used);
        if (used == text.size() && text.front() != '-' && value <= UINT32_MAX) {
            return static_cast<std::uint32_t>(value);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

int TryCommand(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && (arguments.front() == "--help" || arguments.front() == "-h")) {
        std::cout << TRY_HELP;
        return 0;
    }
    std::vector<std::string> positional;
    std::string target = "nick";
    std::uint32_t times = 5;
    std::optional<std::uint32_t> seed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--target" || word == "--times" || word == "--seed") {
            if (i + 1 == arguments.size()) {
                return Complain("try: " + word + " needs a value", 2);
            }
            const std::string& value = arguments[++i];
            if (word == "--target") {
                target = value;
                continue;
            }
            const std::optional<std::uint32_t> number = Number(value);
            if (!number) {
                return Complain("try: " + word + " takes a number from 0 to 4294967295", 2);
            }
            (word == "--times" ? times : seed.emplace()) = *number;
        } else if (word.rfind("--", 0) == 0) {
            return Complain("try: unknown option " + word + " (see 'tombolix try --help')", 2);
        } else {
            positional.push_back(word);
        }
    }
    if (positional.size() != 2) {
        return Complain("try: needs FILE and CODE (see 'tombolix try --help')", 2);
    }
    const std::string& name = positional[0];
    const std::string& code = positional[1];
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(name, error);
    const ProfileFileHandle file = error ? nullptr : OpenProfileFile(path.string());
    if (!file || !std::filesystem::is_regular_file(path, error)) {
        return Complain("cannot read " + name, 2);
    }
    const std::uint32_t first = seed.value_or(MillisecondClock());
    for (std::uint32_t i = 0; i < times; ++i) {
        char reply[REPLY_CAPACITY];
        const std::uint32_t drawSeed = first + i;
        if (!AnswerFromFile(*file, target, code, drawSeed, reply)) {
            return Complain(name + " has no template for code '" + code + "'", 1);
        }
        std::cout << "seed " << drawSeed << ": " << reply << "\n";
    }
    return 0;
}

}  // namespace tombolix
