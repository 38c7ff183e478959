#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tombolix {

std::optional<std::string> CurrentDirectory(std::size_t capacity) {
    std::string buffer(capacity, '\0');
    if (capacity == 0 || getcwd(buffer.data(), capacity) == nullptr) {
        return std::nullopt;
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::string& contents) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return std::string(std::strerror(errno));
    }
    struct stat status {};
    std::optional<std::string> problem;
    if (fstat(descriptor, &status) != 0) {
        problem = std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
        problem = "is a directory";
    } else if (!S_ISREG(status.st_mode)) {
        problem = "is not a regular file";
    } else {
        // A file that grows while it is read is read as far as it was long when opened.
        contents.assign(static_cast<std::size_t>(status.st_size), '\0');
        std::size_t got = 0;
        while (got < contents.size()) {
            const ssize_t more = read(descriptor, contents.data() + got, contents.size() - got);
            if (more < 0 && errno == EINTR) {
                continue;
            }
            if (more < 0) {
                problem = std::strerror(errno);
                break;
            }
            if (more == 0) {
                break;
            }
            got += static_cast<std::size_t>(more);
        }
        contents.resize(got);
    }
    close(descriptor);
    return problem;
}

void UseBinaryStandardStreams() {}

std::string JoinPath(std::string_view directory, std::string_view relativeName) {
    std::string path(directory);
    path += '/';
    const std::size_t nameStart = path.size();
    path += relativeName;
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(nameStart), path.end(), '\\', '/');
    return path;
}

bool StandardOutputShowsColour() {
    return isatty(STDOUT_FILENO) == 1;
}

}  // namespace tombolix
