#include "platform/profile.h"

#include <windows.h>

#include "platform/profile_syntax.h"
#include "tombolix.h"

namespace tombolix {

// The system's reader opens the file by name for every lookup, and keeps its own cache.
struct ProfileFile {
    std::string path;
};

void ProfileFileCloser::operator()(ProfileFile* file) const {
    delete file;
}

ProfileFileHandle OpenProfileFile(const std::string& path) {
    // Only a file on disk is read: a directory fails to open here, and a device name such as
    // CON, which Windows finds in every directory, opens as a character device.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    return onDisk ? ProfileFileHandle(new ProfileFile{path}) : nullptr;
}

std::string ProfileString(ProfileFile& file, std::string_view section, std::string_view key) {
    if (!ProfileNamesFit(section, key)) {
        return std::string();
    }
    char value[REPLY_CAPACITY];
    GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(), "", value,
                             REPLY_CAPACITY, file.path.c_str());
    return value;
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
