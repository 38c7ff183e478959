#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tombolix {

std::optional<std::string> ReadRegularFile(const std::string& path, std::string& problem) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    std::optional<std::string> contents;
    if (fstat(descriptor, &status) != 0) {
        problem = std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
        problem = "is a directory";
    } else if (!S_ISREG(status.st_mode)) {
        problem = "is not a regular file";
    } else {
        // A file that grows while it is read is read as far as it was long when opened.
        contents.emplace(static_cast<std::size_t>(status.st_size), '\0');
        std::size_t got = 0;
        while (got < contents->size()) {
            const ssize_t more = read(descriptor, contents->data() + got, contents->size() - got);
            if (more < 0 && errno == EINTR) {
                continue;
            }
            if (more < 0) {
                problem = std::strerror(errno);
                contents.reset();
                break;
            }
            if (more == 0) {
                break;
            }
            got += static_cast<std::size_t>(more);
        }
        if (contents) {
            contents->resize(got);
        }
    }
    close(descriptor);
    return contents;
}

void UseBinaryStandardStreams() {}

}  // namespace tombolix
