#pragma once

// How a call tells that the file it read was written in place while it read it, on every
// platform. A write sets the file's change time when it starts, before its bytes arrive, so a
// write that began just before the call leaves the time as the call first saw it while the call
// reads parts of both versions. The time alone can therefore only clear a file whose last change
// is older than any write still in progress can be; for a file changed more recently the call
// compares the file's bytes before and after it read them.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tombolix {

// A change this recent (or one dated after the call's own clock) may still be a write in
// progress. Far longer than file systems' timestamp granularity (up to 2 s on FAT, about 4 ms
// for Linux's coarse clock) and than a write of a pickup file takes.
constexpr std::int64_t RECENT_CHANGE_NANOSECONDS = 2'000'000'000;

// The digest of no bytes, and of `count` more bytes after `digest`: FNV-1a's constants, taken a
// 64-bit word at a time, each step a bijection, so that two runs of bytes that differ in one word
// always differ in it. Not proof against a writer who aims at it, who could write anything into
// the file anyway. The same file read in the same pieces gives the same digest.
constexpr std::uint64_t EMPTY_DIGEST = 14695981039346656037ull;

inline std::uint64_t FoldDigest(std::uint64_t digest, const unsigned char* bytes,
                                std::size_t count) {
    constexpr std::uint64_t PRIME = 1099511628211ull;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        digest = (digest ^ word) * PRIME;
        digest ^= digest >> 32;
    }
    for (; i < count; ++i) {
        digest = (digest ^ bytes[i]) * PRIME;
    }
    return digest;
}

}  // namespace tombolix
