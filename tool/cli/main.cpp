// tombolix: a checker and a try-out command for pickup files, for the people who write them.

#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "tombolix_version.h"

namespace {

constexpr const char* HELP_COMMANDS = R"(usage: tombolix COMMAND [ARGUMENTS]

Commands:
    check FILE...      report mistakes in pickup files
    try FILE CODE      print the replies that calls for CODE would give
)";

constexpr const char* HELP_LSP =
    "    lsp                a language server for pickup files, for editors\n";

constexpr const char* HELP_OPTIONS = R"(
Options:
    --help, -h         this text; 'tombolix COMMAND --help' tells more of a command
    --version          the version of Tombolix

Exit status: that of the command; 2 on a usage error.
)";

}  // namespace

namespace tombolix {

int Complain(const std::string& message, int status) {
    std::cerr << "tombolix: " << message << "\n";
    return status;
}

}  // namespace tombolix

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        return tombolix::Complain("no command given (see 'tombolix --help')", 2);
    }
    const std::string& command = words.front();
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << HELP_COMMANDS << (tombolix::HasLanguageServer() ? HELP_LSP : "")
                  << HELP_OPTIONS;
        return 0;
    }
    if (command == "--version") {
        std::cout << "tombolix " << TOMBOLIX_VERSION << "\n";
        return 0;
    }
    if (command == "check") {
        return tombolix::CheckCommand(rest);
    }
    if (command == "try") {
        return tombolix::TryCommand(rest);
    }
    if (command == "lsp") {
        return tombolix::LspCommand(rest);
    }
    return tombolix::Complain("unknown command '" + command + "' (see 'tombolix --help')", 2);
}
