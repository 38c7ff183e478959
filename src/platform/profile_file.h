#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tombolix {

// An initialization file, opened once for the lookups of one call. Each lookup reads it anew
// from its start. The file stays open in between, so the lookups of one call all read the same
// version of the file even while another is renamed over it.
struct ProfileFile;

struct ProfileFileCloser {
    void operator()(ProfileFile* file) const;
};

using ProfileFileHandle = std::unique_ptr<ProfileFile, ProfileFileCloser>;

// Nothing when the file cannot be read: absent, or, where the reader is the library's own, not a
// regular file. Opening never blocks.
ProfileFileHandle OpenProfileFile(const std::string& path);

// Whether the file was written since it was opened, or since the last time this was asked: a
// write in place, which the open file does not keep out, may have given the lookups in between
// parts of two versions.
bool ProfileFileChanged(ProfileFile& file);

// The value of `key` in `section`, cut to `capacity` - 1 bytes; "" when absent.
std::string ProfileString(ProfileFile& file, std::string_view section, std::string_view key,
                          std::size_t capacity);

// The value of `key` in `section` read as an integer; `fallback` when absent or empty.
std::int32_t ProfileInt(ProfileFile& file, std::string_view section, std::string_view key,
                        std::int32_t fallback);

}  // namespace tombolix
