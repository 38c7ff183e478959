#include "platform/profile.h"

#include <windows.h>

#include <vector>

#include "profile/profile_syntax.h"

namespace tombolix {

// The system's reader opens the file by name for every lookup. The handle held here for the
// whole call shares reading and writing but not deletion, so a program that replaces the file
// by renaming another over it is refused until the call ends, and every lookup of the call finds
// the same file under the name.
struct ProfileFile {
    std::string path;
    HANDLE handle;
    FILETIME written;
    LARGE_INTEGER size;
};

namespace {

// The file's last write time and size, as the file shows them now.
bool Stamp(HANDLE handle, FILETIME& written, LARGE_INTEGER& size) {
    return GetFileTime(handle, nullptr, nullptr, &written) && GetFileSizeEx(handle, &size);
}

}  // namespace

void ProfileFileCloser::operator()(ProfileFile* file) const {
    CloseHandle(file->handle);
    delete file;
}

ProfileFileHandle OpenProfileFile(const std::string& path) {
    // Only a file on disk is read: a directory fails to open here, and a device name such as
    // CON, which Windows finds in every directory, opens as a character device.
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    FILETIME written{};
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !Stamp(handle, written, size)) {
        CloseHandle(handle);
        return nullptr;
    }
    return ProfileFileHandle(new ProfileFile{path, handle, written, size});
}

bool ProfileFileChanged(ProfileFile& file) {
    FILETIME written{};
    LARGE_INTEGER size{};
    if (!Stamp(file.handle, written, size)) {
        return false;
    }
    const bool changed =
        CompareFileTime(&written, &file.written) != 0 || size.QuadPart != file.size.QuadPart;
    file.written = written;
    file.size = size;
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
