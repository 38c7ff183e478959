#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tombolix {

// The process's current directory, or nothing when it cannot be read into `capacity` bytes
// (terminator included).
std::optional<std::string> CurrentDirectory(std::size_t capacity);

// Reads all of the regular file `path` into `contents`, opening it without blocking, so that a
// FIFO or a device named as the file neither stalls nor streams without end; memory is bounded by
// the file's size. Nothing on success, otherwise why it cannot be read ("is a directory",
// "is not a regular file", or the system's words, such as "No such file or directory").
std::optional<std::string> ReadRegularFile(const std::string& path, std::string& contents);

// Sets standard input and output to pass bytes as they are, as a protocol over them needs.
void UseBinaryStandardStreams();

// `relativeName` below `directory`, with the platform's separator between them. "/" and "\" in
// the name are both read as separators, so names written for either platform work on both.
std::string JoinPath(std::string_view directory, std::string_view relativeName);

// Whether standard output is a terminal that shows ANSI colours.
bool StandardOutputShowsColour();

}  // namespace tombolix
