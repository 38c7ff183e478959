#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "commands.h"
#include "pickup_check.h"

namespace tombolix {

namespace {

constexpr const char* CHECK_HELP = R"(usage: tombolix check FILE...

Reads each pickup file by the library's rules and reports, one line a finding, what the library
would answer with silence, an empty pick or a cut reply:
    FILE:LINE: error: ...     the file does not work as written
    FILE:LINE: warning: ...   part of it is never used, or not as it looks
then a summary line for the file.

Exit status: 0 when every file is clean, 1 when there are findings, 2 when a file cannot be read.
)";

}  // namespace

int CheckCommand(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return Complain("check: no file given (see 'tombolix check --help')", 2);
    }
    if (arguments.front() == "--help" || arguments.front() == "-h") {
        std::cout << CHECK_HELP;
        return 0;
    }
    int status = 0;
    for (const std::string& name : arguments) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        if (!in.good() && !in.eof()) {
            status = Complain("cannot read " + name, 2);
            continue;
        }
        int errors = 0;
        int warnings = 0;
        for (const Finding& finding : CheckPickupFile(contents.str())) {
            const bool error = finding.severity == Severity::Error;
            (error ? errors : warnings) += 1;
            std::cout << name << ":" << finding.line << ": " << (error ? "error" : "warning")
                      << ": " << finding.message << " [" << finding.kind << "]\n";
        }
        if (errors + warnings == 0) {
            std::cout << name << ": no findings\n";
        } else {
            std::cout << name << ": " << errors << (errors == 1 ? " error, " : " errors, ")
                      << warnings << (warnings == 1 ? " warning" : " warnings") << "\n";
            status = std::max(status, 1);
        }
    }
    return status;
}

}  // namespace tombolix
