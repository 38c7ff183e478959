#include "platform/profile_file.h"

#include <fcntl.h>
#include <limits.h>
#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>

#include "platform/change_check.h"
#include "platform/file_system.h"
#include "profile/profile_reader.h"

namespace tombolix {

// The open file pins the version that every lookup of the call reads, even while another is
// renamed over it. The reader's window follows it in the same block of memory.
struct ProfileFile {
    // Made member by member: braces, as for an aggregate, let the compiler clear the whole of it
    // first, the pass's room included, some kilobytes on every call.
    ProfileFile(int openDescriptor, std::size_t window)
        : descriptor(openDescriptor), windowSize(window) {}

    int descriptor;
    std::size_t windowSize;
    // The status that this file's change check compares with (SameState, in the section below)
    // and the size that the reads go by.
    struct stat state {};
    bool recent = false;
    std::optional<std::uint64_t> digest;
    // The lookups since the file was opened or checked for a change share one pass over it.
    std::optional<ProfilePass> pass;
    // Whether the file held still before its state was taken, and when the call stops waiting
    // for that (on the monotonic clock, 0 until the call first waits).
    bool still = true;
    std::int64_t waitEnd = 0;

    char* Window() { return reinterpret_cast<char*>(this + 1); }
};

namespace {

constexpr std::size_t SMALL_WINDOW = 4096;

// A window the file's size, so that a small file takes little memory and one read holds it all;
// but not so small that a file growing under the call takes many reads.
std::size_t WindowFor(off_t size) {
    return std::min(READ_WINDOW,
                    std::max(static_cast<std::size_t>(std::max<off_t>(size, 0)), SMALL_WINDOW));
}

// The reader's source: the file's bytes from `offset`. A read stops short only at the end of the
// file, so one read suffices as far as the size that the file had at the last look, and the end
// takes no read of its own; a file that has changed since, which may have changed its size too,
// is caught by the change check.
std::size_t ReadAt(void* source, std::uint64_t offset, char* buffer, std::size_t size) {
    const ProfileFile& file = *static_cast<const ProfileFile*>(source);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read =
            pread(file.descriptor, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
        if (offset + got >= static_cast<std::uint64_t>(std::max<off_t>(file.state.st_size, 0))) {
            break;
        }
    }
    return got;
}

// The pass of the lookups to come, started from the file's start.
ProfilePass& Pass(ProfileFile& file) {
    if (!file.pass) {
        file.pass.emplace(ProfileSource{ReadAt, &file}, file.Window(), file.windowSize,
                          static_cast<std::uint64_t>(std::max<off_t>(file.state.st_size, 0)));
    }
    return *file.pass;
}

// --- The change check: whether the file was written in place under the lookups (change_check.h).

// How long ago `changed` was by the system's clock; 0, as for a change just now, when the clock
// cannot be read.
std::int64_t AgeOf(const struct timespec& changed) {
    struct timespec now {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return 0;
    }
    return (static_cast<std::int64_t>(now.tv_sec) - changed.tv_sec) * 1'000'000'000 +
           (now.tv_nsec - changed.tv_nsec);
}

std::int64_t MonotonicNanoseconds() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether two statuses of the file give it the same times and size, all that the change check
// compares.
bool SameState(const struct stat& a, const struct stat& b) {
    return SameTime(a.st_mtim, b.st_mtim) && SameTime(a.st_ctim, b.st_ctim) &&
           a.st_size == b.st_size;
}

void Pause(std::int64_t nanoseconds) {
    const struct timespec interval = {static_cast<time_t>(nanoseconds / 1'000'000'000),
                                      static_cast<long>(nanoseconds % 1'000'000'000)};
    nanosleep(&interval, nullptr);
}

// The digest of all of the file's bytes as they are now; nothing when they cannot be read.
std::optional<std::uint64_t> DigestOfFile(int descriptor) {
    unsigned char buffer[16 * 1024];
    std::uint64_t digest = EMPTY_DIGEST;
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(descriptor, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return digest;
        }
        digest = FoldDigest(digest, buffer, static_cast<std::size_t>(got));
        offset += got;
    }
}

// A write that stalls between the pages it copies (throttled, or its thread preempted) leaves
// the file half written for as long as it stalls, and bytes read twice in that time agree; a
// truncation cuts the file before it dates the change (on ext4, for a moment, the file reads
// empty under its old times). The file systems that hold pickup files (ext4, XFS, Btrfs, tmpfs)
// take the file's lock, which a write or a truncation holds until it is done, to find a hole, so
// that looking for one waits for it to end; elsewhere this returns at once and the bytes alone
// tell. The reader reads at offsets of its own, so the file's position does not matter.
void WaitForWriteInProgress(ProfileFile& file) {
    lseek(file.descriptor, 0, SEEK_HOLE);
}

// Takes the file's state, from `status` or, when the file changed just now, once it has held
// still, as what later checks compare with; for a file changed recently that includes the digest
// of its bytes.
void RememberState(ProfileFile& file, struct stat status) {
    // The clock and the pause go as lambdas, not as the functions' addresses: UBSan checks a call
    // through a function pointer with its runtime for C++, which a C host built with the
    // sanitizers lacks.
    const std::optional<std::int64_t> age = WaitUntilStill(
        file.waitEnd, [&] { return AgeOf(status.st_ctim); }, [] { return MonotonicNanoseconds(); },
        [](std::int64_t nanoseconds) { Pause(nanoseconds); },
        [&] {
            struct stat later {};
            if (fstat(file.descriptor, &later) != 0) {
                return Look::Failed;
            }
            const bool same = SameState(later, status);
            status = later;
            return same ? Look::Same : Look::Changed;
        });
    file.still = age.has_value();
    file.state = status;
    file.recent = !age || *age < RECENT_CHANGE_NANOSECONDS;
    file.digest = file.recent ? DigestOfFile(file.descriptor) : std::nullopt;
}

// --- End of the change check.

}  // namespace

void ProfileFileCloser::operator()(ProfileFile* file) const {
    close(file->descriptor);
    file->~ProfileFile();
    ::operator delete(file);
}

namespace {

// Non-blocking, so that a FIFO or a device named as the file cannot stall the open; what was
// opened is checked before anything is read.
constexpr int OPEN_FLAGS = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

// Opens `name` below the directory `directory`, held below it by the kernel where it can: a
// symbolic link or ".." that leads out of the directory fails the open. A kernel without openat2
// (before Linux 5.6), or a sandbox that forbids it, leaves the name rule alone to keep the name
// below, as it does below the current directory's path.
int OpenBelow(int directory, const char* name) {
#if defined(__linux__) && defined(SYS_openat2)
    open_how how{};
    how.flags = static_cast<std::uint64_t>(OPEN_FLAGS);
    how.resolve = RESOLVE_BENEATH;
    const long descriptor = syscall(SYS_openat2, directory, name, &how, sizeof how);
    if (descriptor >= 0 || (errno != ENOSYS && errno != EPERM)) {
        return static_cast<int>(descriptor);
    }
#endif
    return openat(directory, name, OPEN_FLAGS);
}

// The profile file open at `descriptor`, which it takes over; nothing when the open failed or
// what it opened is no regular file.
ProfileFileHandle ProfileFileOf(int descriptor) {
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return nullptr;
    }
    // The file's state and the reader's window in one allocation.
    const std::size_t window = WindowFor(status.st_size);
    void* memory = nullptr;
    try {
        memory = ::operator new(sizeof(ProfileFile) + window);
    } catch (...) {
        close(descriptor);
        throw;
    }
    ProfileFileHandle file(new (memory) ProfileFile(descriptor, window));
    RememberState(*file, status);
    return file;
}

}  // namespace

ProfileFileHandle OpenProfileFile(const std::string& path) {
    return ProfileFileOf(open(path.c_str(), OPEN_FLAGS));
}

ProfileFileHandle OpenProfileFileBelow(std::string_view, std::string_view relativeName) {
    char buffer[PATH_MAX];
    const char* name = RelativePath(relativeName, buffer, sizeof buffer);
    return name == nullptr ? nullptr : ProfileFileOf(open(name, OPEN_FLAGS));
}

ProfileFileHandle OpenProfileFileAt(int directory, std::string_view relativeName) {
    char buffer[PATH_MAX];
    const char* name = RelativePath(relativeName, buffer, sizeof buffer);
    return name == nullptr ? nullptr : ProfileFileOf(OpenBelow(directory, name));
}

std::optional<std::string> ProfileFileContents(ProfileFile& file) {
    std::string contents;
    for (;;) {
        // Room for the whole file as it was at the last look, and the read that finds its end;
        // a file that has grown since is read on, in steps that double.
        const std::size_t had = contents.size();
        const std::size_t size = static_cast<std::size_t>(std::max<off_t>(file.state.st_size, 0));
        contents.resize(had + std::max(had == 0 ? size + 1 : had, SMALL_WINDOW));
        const ssize_t got = pread(file.descriptor, contents.data() + had, contents.size() - had,
                                  static_cast<off_t>(had));
        contents.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (got == 0) {
            return contents;
        }
    }
}

void HoldProfileFile(ProfileFile&) {}

bool ProfileFileChanged(ProfileFile& file) {
    // Whatever comes after a check reads the file as it is then.
    file.pass.reset();
    // A file left alone costs no wait; for one changed recently, what the status says includes a
    // write or truncation that was under way.
    if (file.recent) {
        WaitForWriteInProgress(file);
    }
    struct stat status {};
    if (fstat(file.descriptor, &status) != 0) {
        return true;
    }
    // A file that did not hold still before the lookups may have been half written for them.
    if (!SameState(status, file.state) || !file.still) {
        RememberState(file, status);
        return true;
    }
    // Unchanged times clear the file only when no write can still be running since the last
    // look; otherwise its bytes must be as they were then.
    if (!file.recent) {
        return false;
    }
    const std::optional<std::uint64_t> before = file.digest;
    file.digest = DigestOfFile(file.descriptor);
    return !before || !file.digest || *before != *file.digest;
}

std::string_view ProfileString(ProfileFile& file, std::string_view section, std::string_view key,
                               std::size_t capacity) {
    return FindProfileValueView(Pass(file), section, key, capacity).value_or(std::string_view());
}

std::int32_t ProfileInt(ProfileFile& file, std::string_view section, std::string_view key,
                        std::int32_t fallback) {
    return FindProfileInt(Pass(file), section, key).value_or(fallback);
}

}  // namespace tombolix
