#include "platform/profile_file.h"

#include <windows.h>

#include <vector>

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

// The system's reader opens the file by name for every lookup. The handle held here for the
// whole call shares reading and writing but not deletion, so a program that replaces the file
// by renaming another over it is refused until the call ends, and the lookups of the call find
// the same file under the name. The version seen at the open lets a call that the file changed
// under all the same (a write in place, or a file system that lets the rename through) be told.
struct ProfileFile {
    std::string path;
    HANDLE handle;
    FileVersion version;
};

namespace {

// How often the open is tried again while the file is held by a program that is renaming
// another over it, which for that moment keeps every other open out.
constexpr int OPEN_ATTEMPTS = 1000;

HANDLE OpenHeld(const std::string& path) {
    for (int attempt = 1;; ++attempt) {
        const HANDLE handle =
            CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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

}  // namespace

void ProfileFileCloser::operator()(ProfileFile* file) const {
    CloseHandle(file->handle);
    delete file;
}

ProfileFileHandle OpenProfileFile(const std::string& path) {
    // Only a file on disk is read: a directory fails to open here, and a device name such as
    // CON, which Windows finds in every directory, opens as a character device.
    const HANDLE handle = OpenHeld(path);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    FileVersion version;
    if (GetFileType(handle) != FILE_TYPE_DISK || !VersionOf(handle, version)) {
        CloseHandle(handle);
        return nullptr;
    }
    return ProfileFileHandle(new ProfileFile{path, handle, version});
}

bool ProfileFileChanged(ProfileFile& file) {
    // What the name stands for now, which is what the system's reader read.
    const HANDLE now = OpenHeld(file.path);
    if (now == INVALID_HANDLE_VALUE) {
        return false;
    }
    FileVersion version;
    if (!VersionOf(now, version) || SameVersion(version, file.version)) {
        CloseHandle(now);
        return false;
    }
    CloseHandle(file.handle);
    file.handle = now;
    file.version = version;
    return true;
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
