#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "input.h"
#include "pickup_check.h"
#include "profile/profile_encoding.h"

namespace tombolix {

namespace {

constexpr const char* CHECK_USAGE = "usage: tombolix check [--format=text|json] FILE...";

constexpr const char* CHECK_HELP = R"(
Reads each pickup file by the library's rules and reports what the library would answer with
silence, an empty pick or a cut reply, and what of the file is never used, one line a finding:
    FILE:LINE:COLUMN: error: ...     the file does not work as written
    FILE:LINE:COLUMN: warning: ...   part of it is never used, or not as it looks
    FILE:LINE:COLUMN: note: ...      worth knowing
then a summary line for the file. Columns count bytes of the line from 1. FILE "-" reads
standard input, reported as <stdin>.

Options:
    --format=text|json   text (the default), or one JSON object a finding and line, with
                         "file", "line", "column", "severity", "kind" and "message"
    --help               this text

Findings:
)";

constexpr const char* CHECK_STATUS = R"(
Exit status: 0 when no file has errors or warnings, 1 when one has, 2 on a usage error or a file
that cannot be read.
)";

// `text` as a JSON string: quotes, backslashes and control bytes escaped, and what is not UTF-8
// replaced as the reader replaces it in marked files.
std::string JsonString(std::string_view text) {
    TextDecoder decoder{TextEncoding::Utf8};
    std::string utf8;
    DecodeText(decoder, text, utf8);
    FinishText(decoder, utf8);
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string CheckHelp() {
    std::string help = std::string(CHECK_USAGE) + "\n" + CHECK_HELP;
    for (const FindingKind kind : FINDING_KINDS) {
        const FindingKindInfo& info = DescribeFinding(kind);
        std::string name = info.name;
        name.resize(std::max<std::size_t>(name.size() + 2, 21), ' ');
        help += "    " + name + SeverityName(info.severity) + ": " + info.summary + "\n";
    }
    return help + CHECK_STATUS;
}

int CheckCommand(const std::vector<std::string>& words) {
    const Arguments arguments = ParseArguments(words, {{"format", true}});
    if (arguments.help) {
        std::cout << CheckHelp();
        return 0;
    }
    if (arguments.error) {
        return Complain("check: " + *arguments.error + " (see 'tombolix check --help')", 2);
    }
    const auto format = arguments.options.find("format");
    const bool json = format != arguments.options.end() && format->second == "json";
    if (format != arguments.options.end() && !json && format->second != "text") {
        return Complain("check: --format takes text or json (see 'tombolix check --help')", 2);
    }
    if (arguments.operands.empty()) {
        return Complain("check: no file given (see 'tombolix check --help')", 2);
    }
    int status = 0;
    for (const std::string& operand : arguments.operands) {
        const std::string name = operand == "-" ? "<stdin>" : operand;
        std::string problem;
        const std::optional<std::string> contents =
            operand == "-" ? ReadStandardInput(problem) : ReadRegularFile(operand, problem);
        if (!contents) {
            status = Complain(name + ": " + problem, 2);
            continue;
        }
        int counts[3] = {0, 0, 0};  // by Severity
        for (const Finding& finding : CheckPickupFile(*contents)) {
            const FindingKindInfo& info = DescribeFinding(finding.kind);
            counts[static_cast<int>(info.severity)] += 1;
            if (json) {
                std::cout << "{\"file\": " << JsonString(name) << ", \"line\": " << finding.line
                          << ", \"column\": " << finding.column << ", \"severity\": \""
                          << SeverityName(info.severity) << "\", \"kind\": \"" << info.name
                          << "\", \"message\": " << JsonString(finding.message) << "}\n";
            } else {
                std::cout << name << ":" << finding.line << ":" << finding.column << ": "
                          << SeverityName(info.severity) << ": " << finding.message << " ["
                          << info.name << "]\n";
            }
        }
        const int errors = counts[static_cast<int>(Severity::Error)];
        const int warnings = counts[static_cast<int>(Severity::Warning)];
        const int notes = counts[static_cast<int>(Severity::Note)];
        if (errors + warnings > 0) {
            status = std::max(status, 1);
        }
        if (json) {
            continue;
        }
        if (errors + warnings + notes == 0) {
            std::cout << name << ": no findings\n";
        } else {
            std::cout << name << ": " << errors << (errors == 1 ? " error, " : " errors, ")
                      << warnings << (warnings == 1 ? " warning" : " warnings")
                      << (notes == 0
                              ? ""
                              : ", " + std::to_string(notes) + (notes == 1 ? " note" : " notes"))
                      << "\n";
        }
    }
    return status;
}

}  // namespace tombolix
