#pragma once

// The command line of a tool command in the usual form: "--name value" and "--name=value", "--"
// ends the options, options may stand before or after the operands, "-" alone is an operand
// (standard input), and "--help" or "-h" anywhere asks for help.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

struct KnownOption {
    std::string_view name;  // without the leading "--"
    bool takesValue;
};

struct Arguments {
    std::vector<std::string> operands;
    std::map<std::string, std::string, std::less<>> options;  // a flag maps to ""
    bool help = false;
    std::optional<std::string> error;  // a line saying what is wrong, as "unknown option --x"
};

Arguments ParseArguments(const std::vector<std::string>& words,
                         const std::vector<KnownOption>& known);

}  // namespace tombolix
