/*
 * Turns a requested file name into a path below the current directory and reads templates, list
 * sizes and list entries from the profile there. Each lookup resolves the path again, so no state
 * is kept between calls, and a refused name gives the same "" or 0 on every request.
 */
#include "tables/pickup_file.h"

#include "platform/file_system.h"
#include "platform/profile.h"

namespace tombolix {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The file name comes from the request, so it must not reach outside the current directory.
// Both separators count on every platform, as JoinPath reads both.
bool StaysBelowCurrentDirectory(std::string_view fileName) {
    // A leading separator would make the path absolute, and a colon can name a drive on Windows,
    // as in "C:x".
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
        // Only a whole component counts: "a..b" passes, while "a/../b" is refused at its second
        // component, though it would resolve to a place below the directory.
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
    // The capacity includes the terminator, so the longest path accepted has 254 bytes.
    if (path.size() >= PATH_CAPACITY) {
        return std::nullopt;
    }
    return path;
}

std::string ReadTemplate(std::string_view fileName, std::string_view codeKey) {
    const std::optional<std::string> path = ResolvePickupPath(fileName);
    return path ? ProfileString(*path, "CODE", codeKey) : std::string();
}

std::int32_t ReadListSize(std::string_view fileName, std::string_view listName) {
    const std::optional<std::string> path = ResolvePickupPath(fileName);
    // A refused path and an absent "Max" both give 0, so callers cannot tell them apart.
    return path ? ProfileInt(*path, listName, "Max", 0) : 0;
}

std::string ReadListEntry(std::string_view fileName, std::string_view listName,
                          std::int32_t index) {
    const std::optional<std::string> path = ResolvePickupPath(fileName);
    // Entry keys are plain decimal text: index 3 looks up "3", not "03".
    return path ? ProfileString(*path, listName, ToDecimal(index)) : std::string();
}

std::string ToDecimal(std::int32_t value) {
    return std::to_string(value);
}

}  // namespace tombolix
