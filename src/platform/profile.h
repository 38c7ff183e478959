#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tombolix {

// An initialization file, opened once for the lookups of one call. Each lookup reads it anew
// from its start. Where the reader is the library's own, the file stays open in between, so the
// lookups of one call all read the same version of the file even while it is being replaced.
struct ProfileFile;

struct ProfileFileCloser {
    void operator()(ProfileFile* file) const;
};

using ProfileFileHandle = std::unique_ptr<ProfileFile, ProfileFileCloser>;

// Nothing when the file cannot be read: absent, or, where the reader is the library's own, not a
// regular file. Opening never blocks.
ProfileFileHandle OpenProfileFile(const std::string& path);

// The value of `key` in `section`, cut to REPLY_CAPACITY - 1 bytes; "" when absent.
std::string ProfileString(ProfileFile& file, std::string_view section, std::string_view key);

// The value of `key` in `section` read as an integer; `fallback` when absent or empty.
std::int32_t ProfileInt(ProfileFile& file, std::string_view section, std::string_view key,
                        std::int32_t fallback);

}  // namespace tombolix
