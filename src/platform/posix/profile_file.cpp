#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "profile/profile_reader.h"

namespace tombolix {

// The open file pins the version that every lookup of the call reads, even while another is
// renamed over it.
struct ProfileFile {
    std::FILE* stream;
    struct timespec written;
    off_t size;
    // The lookups since the file was opened or checked for a change share one pass over it.
    std::optional<ProfilePass> pass;
    bool read = false;  // the stream has moved from the file's start
};

namespace {

// The pass of the lookups to come, started from the file's start; nothing when the file cannot
// be read from there.
ProfilePass* Pass(ProfileFile& file) {
    if (!file.pass) {
        if (file.read && std::fseek(file.stream, 0, SEEK_SET) != 0) {
            return nullptr;
        }
        file.read = true;
        // A window no larger than the file, so that a small file takes little memory, and one
        // byte more, so that the first read comes short and shows the file's end.
        const std::size_t size = static_cast<std::size_t>(std::max<off_t>(file.size, 0));
        file.pass.emplace(file.stream, std::min(READ_WINDOW, size + 1));
    }
    return &*file.pass;
}

}  // namespace

void ProfileFileCloser::operator()(ProfileFile* file) const {
    std::fclose(file->stream);
    delete file;
}

ProfileFileHandle OpenProfileFile(const std::string& path) {
    // Non-blocking, so that a FIFO or a device named as the file cannot stall the open; what was
    // opened is checked before anything is read.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat status {};
    std::FILE* stream = nullptr;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        (stream = fdopen(descriptor, "rb")) == nullptr) {
        close(descriptor);
        return nullptr;
    }
    // The reader reads in large blocks of its own; a stdio buffer would only copy them twice.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return ProfileFileHandle(new ProfileFile{stream, status.st_mtim, status.st_size, {}});
}

bool ProfileFileChanged(ProfileFile& file) {
    // Whatever comes after a check reads the file as it is then.
    file.pass.reset();
    struct stat status {};
    if (fstat(fileno(file.stream), &status) != 0) {
        return false;
    }
    const bool changed = status.st_mtim.tv_sec != file.written.tv_sec ||
                         status.st_mtim.tv_nsec != file.written.tv_nsec ||
                         status.st_size != file.size;
    file.written = status.st_mtim;
    file.size = status.st_size;
    return changed;
}

std::string ProfileString(ProfileFile& file, std::string_view section, std::string_view key,
                          std::size_t capacity) {
    ProfilePass* pass = Pass(file);
    if (pass == nullptr) {
        return std::string();
    }
    return FindProfileValue(*pass, section, key, capacity).value_or(std::string());
}

std::int32_t ProfileInt(ProfileFile& file, std::string_view section, std::string_view key,
                        std::int32_t fallback) {
    ProfilePass* pass = Pass(file);
    if (pass == nullptr) {
        return fallback;
    }
    return FindProfileInt(*pass, section, key).value_or(fallback);
}

}  // namespace tombolix
