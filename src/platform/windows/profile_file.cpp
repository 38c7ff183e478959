#include "platform/profile_file.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "platform/change_check.h"

#include "profile/profile_syntax.h"

namespace tombolix {

// What tells one version of a file from another: which file it is, its last write time and its
// size.
struct FileVersion {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    FILETIME written{};
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;
};

// The system's reader opens the file by name for every lookup, so what a call reads is what the
// name stands for at each lookup, and the call compares what the name stands for before and after
// its lookups. It holds no handle of its own in between: a file that is open cannot be replaced
// by a rename, whatever its handles share, so a program replacing or deleting the file gets
// through at once, and the call sees that the name stands for another file and answers again.
// Only a call's last attempt holds the file (HoldProfileFile), so that it ends with one version
// however often the file is replaced, keeping a replacement out for that attempt alone.
struct ProfileFile {
    std::string path;
    HANDLE held;  // INVALID_HANDLE_VALUE until HoldProfileFile
    FileVersion version;
    // Whether the file was changed recently, and then the digest of its bytes (change_check.h).
    bool recent;
    std::optional<std::uint64_t> digest;
};

namespace {

// How often the open is tried again while the file is held by a program that is renaming
// another over it, which for that moment keeps every other open out.
constexpr int OPEN_ATTEMPTS = 1000;

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD SHARE_ALL_BUT_DELETION = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE OpenShared(const std::string& path, DWORD sharing) {
    for (int attempt = 1;; ++attempt) {
        const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, sharing, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
            attempt == OPEN_ATTEMPTS) {
            return handle;
        }
        Sleep(0);
    }
}

bool VersionOf(HANDLE handle, FileVersion& version) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        return false;
    }
    version = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
               information.nFileIndexLow,        information.ftLastWriteTime,
               information.nFileSizeHigh,        information.nFileSizeLow};
    return true;
}

bool SameVersion(const FileVersion& a, const FileVersion& b) {
    return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow &&
           CompareFileTime(&a.written, &b.written) == 0 && a.sizeHigh == b.sizeHigh &&
           a.sizeLow == b.sizeLow;
}

// --- The change check: whether the file was written in place under the lookups (change_check.h).

std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

// Whether the last write of `version` may belong to a write still in progress. File times count
// 100 ns ticks.
bool ChangedRecently(const FileVersion& version) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return Ticks(now) - Ticks(version.written) < RECENT_CHANGE_NANOSECONDS / 100;
}

// The digest of all of the file's bytes as they are now; nothing when they cannot be read.
std::optional<std::uint64_t> DigestOfFile(HANDLE handle) {
    unsigned char buffer[16 * 1024];
    std::uint64_t digest = EMPTY_DIGEST;
    OVERLAPPED at{};
    for (std::uint64_t offset = 0;;) {
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &got, &at)) {
            return GetLastError() == ERROR_HANDLE_EOF ? std::optional<std::uint64_t>(digest)
                                                      : std::nullopt;
        }
        if (got == 0) {
            return digest;
        }
        digest = FoldDigest(digest, buffer, got);
        offset += got;
    }
}

// Takes `version`, read through `handle`, as what later checks compare with; for a file changed
// recently that includes the digest of its bytes.
void RememberState(ProfileFile& file, HANDLE handle, const FileVersion& version) {
    file.version = version;
    file.recent = ChangedRecently(version);
    file.digest = file.recent ? DigestOfFile(handle) : std::nullopt;
}

// --- End of the change check.

}  // namespace

void ProfileFileCloser::operator()(ProfileFile* file) const {
    if (file->held != INVALID_HANDLE_VALUE) {
        CloseHandle(file->held);
    }
    delete file;
}

ProfileFileHandle OpenProfileFile(const std::string& path) {
    // Only a file on disk is read: a directory fails to open here, and a device name such as
    // CON, which Windows finds in every directory, opens as a character device.
    const HANDLE handle = OpenShared(path, SHARE_ALL);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    FileVersion version;
    ProfileFileHandle file;
    if (GetFileType(handle) == FILE_TYPE_DISK && VersionOf(handle, version)) {
        file.reset(new ProfileFile{path, INVALID_HANDLE_VALUE, version, false, std::nullopt});
        RememberState(*file, handle, version);
    }
    CloseHandle(handle);
    return file;
}

void HoldProfileFile(ProfileFile& file) {
    if (file.held != INVALID_HANDLE_VALUE) {
        return;
    }
    file.held = OpenShared(file.path, SHARE_ALL_BUT_DELETION);
    FileVersion version;
    if (file.held != INVALID_HANDLE_VALUE && VersionOf(file.held, version)) {
        RememberState(file, file.held, version);
    }
}

bool ProfileFileChanged(ProfileFile& file) {
    // What the name stands for now, which is what the system's reader read. A name that stands
    // for nothing, or for a file that cannot be opened, may have stood for the file during some
    // lookups and not during others.
    const HANDLE now = OpenShared(file.path, SHARE_ALL);
    if (now == INVALID_HANDLE_VALUE) {
        return true;
    }
    FileVersion version;
    bool changed = true;
    if (!VersionOf(now, version)) {
        changed = true;
    } else if (!SameVersion(version, file.version)) {
        RememberState(file, now, version);
    } else if (!file.recent) {
        // Unchanged times clear the file only when no write can still be running since the
        // last look; otherwise its bytes must be as they were then.
        changed = false;
    } else {
        const std::optional<std::uint64_t> before = file.digest;
        file.digest = DigestOfFile(now);
        changed = !before || !file.digest || *before != *file.digest;
    }
    CloseHandle(now);
    return changed;
}

std::string ProfileString(ProfileFile& file, std::string_view section, std::string_view key,
                          std::size_t capacity) {
    if (!ProfileNamesFit(section, key) || capacity == 0) {
        return std::string();
    }
    std::vector<char> value(capacity);
    GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(), "",
                             value.data(), static_cast<DWORD>(capacity), file.path.c_str());
    return value.data();
}

std::int32_t ProfileInt(ProfileFile& file, std::string_view section, std::string_view key,
                        std::int32_t fallback) {
    if (!ProfileNamesFit(section, key)) {
        return fallback;
    }
    return static_cast<std::int32_t>(GetPrivateProfileIntA(
        std::string(section).c_str(), std::string(key).c_str(), fallback, file.path.c_str()));
}

}  // namespace tombolix
