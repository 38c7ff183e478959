#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/profile_reader.h"
#include "platform/profile_syntax.h"
#include "tombolix.h"

namespace tombolix {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading only when it is a regular file. The open does not block, so a FIFO
// or a device named as the file reads as absent at once.
File OpenRegularFile(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return nullptr;
    }
    File file(fdopen(descriptor, "rb"));
    if (!file) {
        close(descriptor);
        return nullptr;
    }
    // The reader reads in large blocks of its own; a stdio buffer would only copy them twice.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

std::optional<std::string> LookUp(const std::string& path, std::string_view section,
                                  std::string_view key) {
    const File file = OpenRegularFile(path);
    if (!file) {
        return std::nullopt;
    }
    return FindProfileValue(file.get(), section, key, REPLY_CAPACITY);
}

}  // namespace

std::string ProfileString(const std::string& path, std::string_view section, std::string_view key) {
    return LookUp(path, section, key).value_or(std::string());
}

std::int32_t ProfileInt(const std::string& path, std::string_view section, std::string_view key,
                        std::int32_t fallback) {
    // An empty value counts as absent, as it does for the Windows reader.
    const std::optional<std::string> value = LookUp(path, section, key);
    return value && !value->empty() ? ParseProfileInt(*value) : fallback;
}

}  // namespace tombolix
