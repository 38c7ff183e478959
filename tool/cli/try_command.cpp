#include <cstdint>
#include <iostream>
#include <optional>
#include <random>

#include "arguments.h"
#include "commands.h"
#include "input.h"
#include "pickup/pickup_answer.h"
#include "pickup/pickup_model.h"
#include "tombolix.h"

namespace tombolix {

namespace {

constexpr const char* TRY_USAGE =
    "usage: tombolix try FILE CODE [--target T] [--times N] [--seed S]";

constexpr const char* TRY_HELP = R"(
Prints the replies that N calls for CODE would give from the pickup file FILE ("-" reads standard
input), each after the seed it was drawn with, so that any line can be had again with --seed S --times 1. Without
--seed each call's seed is drawn at random; with it, seeds run S, S+1, ... (the library seeds
from the millisecond clock, so calls in a row get seeds in a row).

Options:
    --target T   the addressee of the replies (default "nick")
    --times N    how many calls (default 5)
    --seed S     the first seed, from 0 to 4294967295
    --help       this text

Exit status: 0 with replies, 1 when FILE has no template for CODE, 2 on a usage error or a file
that cannot be read.
)";

std::optional<std::uint32_t> Number(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 10) {
        return std::nullopt;
    }
    const unsigned long long value = std::stoull(text);
    return value <= UINT32_MAX ? std::optional<std::uint32_t>(value) : std::nullopt;
}

}  // namespace

std::string TryHelp() {
    return std::string(TRY_USAGE) + "\n" + TRY_HELP;
}

int TryCommand(const std::vector<std::string>& words) {
    const Arguments arguments =
        ParseArguments(words, {{"target", true}, {"times", true}, {"seed", true}});
    if (arguments.help) {
        std::cout << TryHelp();
        return 0;
    }
    if (arguments.error) {
        return Complain("try: " + *arguments.error + " (see 'tombolix try --help')", 2);
    }
    std::string target = "nick";
    std::uint32_t times = 5;
    std::optional<std::uint32_t> seed;
    for (const auto& [name, value] : arguments.options) {
        if (name == "target") {
            target = value;
            continue;
        }
        const std::optional<std::uint32_t> number = Number(value);
        if (!number) {
            return Complain("try: --" + name +
                                " takes a number from 0 to 4294967295 (see 'tombolix try --help')",
                            2);
        }
        (name == "times" ? times : seed.emplace()) = *number;
    }
    if (arguments.operands.size() != 2) {
        return Complain("try: needs FILE and CODE (see 'tombolix try --help')", 2);
    }
    const std::string& operand = arguments.operands[0];
    const std::string& code = arguments.operands[1];
    const std::string name = operand == "-" ? "<stdin>" : operand;
    std::string problem;
    const std::optional<std::string> contents =
        operand == "-" ? ReadStandardInput(problem) : ReadRegularFile(operand, problem);
    if (!contents) {
        return Complain(name + ": " + problem, 2);
    }
    // The replies come from the text read, by the rules the library answers a call by.
    const PickupModel model = ReadPickupModel(*contents);
    std::random_device entropy;
    for (std::uint32_t i = 0; i < times; ++i) {
        char reply[REPLY_CAPACITY];
        const std::uint32_t drawSeed = seed ? *seed + i : static_cast<std::uint32_t>(entropy());
        if (!AnswerFrom(model, target, code, drawSeed, reply)) {
            return Complain(name + " has no template for code '" + code + "'", 1);
        }
        std::cout << "seed " << drawSeed << ": " << reply << "\n";
    }
    return 0;
}

}  // namespace tombolix
