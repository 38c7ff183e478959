#include "plugin/pickup_path.h"

#include "platform/file_system.h"

namespace tombolix {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The file name comes from the request, so it must not reach outside the current directory.
// Both separators count on every platform, as JoinPath reads both.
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

}  // namespace

std::optional<std::string> ResolvePickupPath(std::string_view fileName) {
    if (!StaysBelowCurrentDirectory(fileName)) {
        return std::nullopt;
    }
    const std::optional<std::string> directory = CurrentDirectory(PATH_CAPACITY);
    if (!directory) {
        return std::nullopt;
    }
    std::string path = JoinPath(*directory, fileName);
    if (path.size() >= PATH_CAPACITY) {
        return std::nullopt;
    }
    return path;
}

ProfileFileHandle OpenPickupFile(std::string_view fileName) {
    const std::optional<std::string> path = ResolvePickupPath(fileName);
    return path ? OpenProfileFile(*path) : nullptr;
}

}  // namespace tombolix
