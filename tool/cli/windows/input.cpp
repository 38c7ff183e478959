#include "input.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace tombolix {

namespace {

std::string OpenProblem(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return "No such file or directory";
    }
    if (error == ERROR_ACCESS_DENIED) {
        return "Permission denied";
    }
    return "cannot be opened (error " + std::to_string(error) + ")";
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, std::string& problem) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        problem = "is a directory";
        return std::nullopt;
    }
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        problem = OpenProblem(GetLastError());
        return std::nullopt;
    }
    std::optional<std::string> contents;
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        problem = "is not a regular file";
    } else if (!GetFileSizeEx(handle, &size)) {
        problem = "cannot be read";
    } else {
        contents = WholeFileBuffer(static_cast<std::uint64_t>(size.QuadPart), problem);
        std::size_t got = 0;
        DWORD more = 0;
        while (contents && got < contents->size() &&
               ReadFile(handle, contents->data() + got,
                        static_cast<DWORD>(std::min<std::size_t>(contents->size() - got, 1 << 20)),
                        &more, nullptr) &&
               more > 0) {
            got += more;
        }
        if (contents) {
            contents->resize(got);
        }
    }
    CloseHandle(handle);
    return contents;
}

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

// Windows shells hand text over through standard input, "-", not through named pipes.
std::optional<std::string> ReadInput(const std::string& operand, std::string& problem) {
    return operand == "-" ? ReadStandardInput(problem) : ReadRegularFile(operand, problem);
}

bool NamesPipeOrStandardInput(const std::string&) {
    return false;
}

}  // namespace tombolix
