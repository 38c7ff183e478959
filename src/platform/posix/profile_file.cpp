#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "profile/profile_reader.h"

namespace tombolix {

// The open file pins the version that every lookup of the call reads, even while another is
// renamed over it.
struct ProfileFile {
    std::FILE* stream;
    struct timespec written;
    off_t size;
};

namespace {

// Every lookup reads the file again from its start.
bool Rewind(ProfileFile& file) {
    return std::fseek(file.stream, 0, SEEK_SET) == 0;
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
    return ProfileFileHandle(new ProfileFile{stream, status.st_mtim, status.st_size});
}

bool ProfileFileChanged(ProfileFile& file) {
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
    if (!Rewind(file)) {
        return std::string();
    }
    return FindProfileValue(file.stream, section, key, capacity).value_or(std::string());
}

std::int32_t ProfileInt(ProfileFile& file, std::string_view section, std::string_view key,
                        std::int32_t fallback) {
    if (!Rewind(file)) {
        return fallback;
    }
    return FindProfileInt(file.stream, section, key).value_or(fallback);
}

}  // namespace tombolix
