#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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
        contents = WholeFileBuffer(static_cast<std::uint64_t>(status.st_size), problem);
        std::size_t got = 0;
        while (contents && got < contents->size()) {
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

std::optional<std::string> ReadInput(const std::string& operand, std::string& problem) {
    if (operand == "-") {
        return ReadStandardInput(problem);
    }
    // Opening a FIFO without blocking does not wait for a writer; reading it then waits for what
    // the writer sends.
    const int descriptor = open(operand.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISFIFO(status.st_mode)) {
        if (descriptor >= 0) {
            close(descriptor);
        }
        return ReadRegularFile(operand, problem);
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    std::FILE* const pipe = fdopen(descriptor, "rb");
    if (pipe == nullptr) {
        close(descriptor);
        problem = std::strerror(errno);
        return std::nullopt;
    }
    std::optional<std::string> contents = ReadStream(pipe, problem);
    std::fclose(pipe);
    return contents;
}

bool NamesPipeOrStandardInput(const std::string& path) {
    struct stat status {};
    struct stat input {};
    return stat(path.c_str(), &status) == 0 &&
           (S_ISFIFO(status.st_mode) ||
            (fstat(STDIN_FILENO, &input) == 0 && input.st_dev == status.st_dev &&
             input.st_ino == status.st_ino));
}

}  // namespace tombolix
