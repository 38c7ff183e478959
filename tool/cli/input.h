#pragma once

// How the tool takes in a pickup file: whole, as bytes, from a regular file or standard input.
// The library itself never reads a file whole; this is the tool's own.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tombolix {

// Why a file is not checked when it, or what the tool builds from it, does not fit in memory.
constexpr const char* TOO_LARGE_TO_HOLD = "is too large to hold in memory";

// Standard input and pipes are read whole, as a file is, up to this many bytes.
constexpr std::size_t STANDARD_INPUT_CAPACITY = 64 * 1024 * 1024;

// All of the regular file `path`, opened without blocking, so that a FIFO or a device named as
// the file neither stalls nor streams without end; memory is bounded by the file's size. Nothing
// when it cannot be read, with why in `problem` ("is a directory", "is not a regular file", or
// the system's words, such as "No such file or directory"; TOO_LARGE_TO_HOLD for a file whose
// bytes do not fit in memory).
std::optional<std::string> ReadRegularFile(const std::string& path, std::string& problem);

// A buffer of `size` bytes to read a whole file into; nothing, with TOO_LARGE_TO_HOLD in
// `problem`, when the size does not fit the address space or memory runs out.
std::optional<std::string> WholeFileBuffer(std::uint64_t size, std::string& problem);

// All of standard input; nothing when it is longer than STANDARD_INPUT_CAPACITY, with that in
// `problem`.
std::optional<std::string> ReadStandardInput(std::string& problem);

// All of `stream`, up to STANDARD_INPUT_CAPACITY bytes, as ReadStandardInput.
std::optional<std::string> ReadStream(std::FILE* stream, std::string& problem);

// What `operand` names, read whole: standard input for "-", a pipe (such as "/dev/stdin" or a
// shell's "<(...)") to its end, with the capacity of standard input, and otherwise the regular
// file, as ReadRegularFile. A pipe that no program writes reads as empty at once.
std::optional<std::string> ReadInput(const std::string& operand, std::string& problem);

// How messages name what `operand` names: "<stdin>" for "-", otherwise the operand.
std::string InputName(const std::string& operand);

// Whether `path` names a pipe or standard input (as "/dev/stdin" does), which hold text handed
// over rather than a file that a host could name.
bool NamesPipeOrStandardInput(const std::string& path);

// Sets standard input and output to pass bytes as they are, as a protocol over them needs.
void UseBinaryStandardStreams();

}  // namespace tombolix
