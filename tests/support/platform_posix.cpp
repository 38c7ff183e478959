#include "support/platform.h"

#include <cstdio>

namespace tombolix::testing {

std::string InReaderCodePage(const std::string& utf8) {
    return utf8;
}

bool RenameOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace tombolix::testing
