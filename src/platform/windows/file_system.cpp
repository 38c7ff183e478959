#include "platform/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include <algorithm>

namespace tombolix {

std::optional<std::string> CurrentDirectory(std::size_t capacity) {
    std::string buffer(capacity, '\0');
    // On success the result is the length without the terminator; when the buffer is too small
    // it is the size needed, terminator included, so anything from `capacity` up failed.
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(capacity), buffer.data());
    if (length == 0 || length >= capacity) {
        return std::nullopt;
    }
    buffer.resize(length);
    return buffer;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::string& contents) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::string("is a directory");
    }
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return std::string("No such file or directory");
        }
        if (error == ERROR_ACCESS_DENIED) {
            return std::string("Permission denied");
        }
        return "cannot be opened (error " + std::to_string(error) + ")";
    }
    std::optional<std::string> problem;
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        problem = "is not a regular file";
    } else if (!GetFileSizeEx(handle, &size)) {
        problem = "cannot be read";
    } else {
        contents.assign(static_cast<std::size_t>(size.QuadPart), '\0');
        std::size_t got = 0;
        DWORD more = 0;
        while (got < contents.size() &&
               ReadFile(handle, contents.data() + got,
                        static_cast<DWORD>(std::min<std::size_t>(contents.size() - got, 1 << 20)),
                        &more, nullptr) &&
               more > 0) {
            got += more;
        }
        contents.resize(got);
    }
    CloseHandle(handle);
    return problem;
}

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

std::string JoinPath(std::string_view directory, std::string_view relativeName) {
    std::string path(directory);
    path += '\\';
    path += relativeName;
    return path;
}

bool StandardOutputShowsColour() {
    // A console shows colours once it is asked to read escape sequences.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(output, &mode) &&
           SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace tombolix
