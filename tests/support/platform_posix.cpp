#include "support/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tombolix::testing {

std::string InReaderCodePage(const std::string& utf8) {
    return utf8;
}

bool RenameOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool WriteInPlace(const std::string& path, const std::string& bytes) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const ssize_t written = pwrite(descriptor, bytes.data(), bytes.size(), 0);
    close(descriptor);
    return written == static_cast<ssize_t>(bytes.size());
}

}  // namespace tombolix::testing
