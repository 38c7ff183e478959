#pragma once

// Comments by which a pickup file ignores kinds of findings, each on a line of its own:
//     ; tombolix-ignore: KIND[, KIND...]        those kinds on the next line that is no such
//     comment ; tombolix-ignore-file: KIND[, KIND...]   those kinds anywhere in the file
// A ";" line is a comment to the Windows reader, and one without "=" defines no key even to a
// reader that knows no comments, so these lines change no answer.

#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "pickup_check.h"

namespace tombolix {

struct IgnoreDirectives {
    std::set<FindingKind> wholeFile;
    std::map<int, std::set<FindingKind>> byLine;  // by the line they apply to
    std::vector<Finding> mistakes;                // of kind BadDirective
};

IgnoreDirectives ReadIgnoreDirectives(std::string_view contents);

// Whether `directives` ignore `finding`.
bool Ignores(const IgnoreDirectives& directives, const Finding& finding);

}  // namespace tombolix
