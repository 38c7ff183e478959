#include "pickup/pickup_name.h"

namespace tombolix {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

// The file name comes from the request, so it must not reach outside the current directory.
bool StaysBelowCurrentDirectory(std::string_view fileName) {
    if (fileName.empty() || IsSeparator(fileName.front()) ||
        fileName.find(':') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (start <= fileName.size()) {
        std::size_t stop = start;
        while (stop < fileName.size() && !IsSeparator(fileName[stop])) {
            ++stop;
        }
        if (fileName.substr(start, stop - start) == "..") {
            return false;
        }
        start = stop + 1;
    }
    return true;
}

}  // namespace tombolix
