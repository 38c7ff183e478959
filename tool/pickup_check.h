#pragma once

// The checks of `tombolix check`: mistakes in a pickup file that the library would answer with
// silence, an empty pick or a cut reply. The file is read by the same rules as the library's.

#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

enum class Severity { Warning, Error };

struct Finding {
    int line;  // 1 for the file as a whole
    Severity severity;
    std::string kind;  // a short name of the kind of finding, such as "missing-list"
    std::string message;
};

// Every finding in the pickup file `contents`, in the order of their lines.
std::vector<Finding> CheckPickupFile(std::string_view contents);

}  // namespace tombolix
