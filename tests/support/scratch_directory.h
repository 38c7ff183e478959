#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace tombolix::testing {

// A fresh, empty directory that is the current directory while a test runs, as the host's
// current directory is for the library. Pickup files are written into it.
class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `bytes` to `name` below the scratch directory, making directories as needed.
    void WriteFile(const std::string& name, std::string_view bytes) const;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace tombolix::testing
