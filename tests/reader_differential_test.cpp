// Generated pickup files, compared lookup by lookup between the library's own reader and the
// system's. It runs where the platform's reader is the system's (the Windows build, under Wine),
// and finds what the hand-written corpus misses; each difference it finds belongs in the corpus
// as a named case. Files avoid the two ways in which Wine is known to differ from Windows
// (";" lines and lines without "="), which the corpus covers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/profile_reader.h"
#include "support/scratch_directory.h"
#include "tombolix.h"

namespace tombolix {
namespace {

using testing::ScratchDirectory;

constexpr std::uint32_t kSeed = 20261220;
constexpr int kFiles = 300;
constexpr std::int32_t kFallback = -99;

// A small generator of our own, so that the files are the same wherever the test is built.
struct Random {
    std::uint32_t state;

    std::uint32_t Below(std::uint32_t bound) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % bound;
    }

    template <std::size_t N>
    const char* Pick(const char* const (&choices)[N]) {
        return choices[Below(N)];
    }
};

const char* const kSections[] = {"list", "code", "a b", "x", "Max"};
const char* const kKeys[] = {"1", "2", "3", "Max", "k", "a b", ""};
const char* const kBlanks[] = {"", "", "", " ", "\t", "\v", "\f", "  ", " \t "};
const char* const kEndings[] = {"\n", "\n", "\r\n", "\r"};
const char* const kValues[] = {
    "v",
    "a  b",
    "\"q v\"",
    "' s '",
    "\"u",
    "'u",
    "\"mix'",
    "",
    "5",
    "+5",
    "-3",
    "0x1f",
    "0X1f",
    "0o7",
    "0b101",
    "007",
    "12abc",
    "- 4",
    "2147483648",
    "4294967297",
    "\"3\"",
    "''",
    "x]y",
    "[z]",
    "=",
    "a=b",
    "000000000000000000000000000000000007",
    "12345678901234567890123",
    "0x000000000000000000000F",
};

// `name` with each letter's case flipped at random.
std::string MixCase(Random& random, const std::string& name) {
    std::string mixed = name;
    for (char& c : mixed) {
        if (c >= 'a' && c <= 'z' && random.Below(3) == 0) {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z' && random.Below(3) == 0) {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return mixed;
}

std::string MakeFile(Random& random) {
    std::string file = random.Below(20) == 0 ? "\xEF\xBB\xBF" : "";
    const int lines = 5 + static_cast<int>(random.Below(40));
    for (int line = 0; line < lines; ++line) {
        const std::uint32_t kind = random.Below(12);
        if (kind < 2) {
            file += std::string(random.Pick(kBlanks)) + "[" + random.Pick(kBlanks) +
                    MixCase(random, random.Pick(kSections)) + random.Pick(kBlanks) + "]" +
                    (random.Below(4) == 0 ? " trailing" : "");
        } else if (kind < 11) {
            file += std::string(random.Pick(kBlanks)) + MixCase(random, random.Pick(kKeys)) +
                    random.Pick(kBlanks) + "=" + random.Pick(kBlanks) + random.Pick(kValues) +
                    random.Pick(kBlanks);
        }
        file += random.Pick(kEndings);
    }
    return file;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        char code[8];
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return "\"" + out + "\"";
}

class ReaderDifferentialTest : public ScratchDirectory {};

TEST_F(ReaderDifferentialTest, GeneratedFilesReadAlikeInBothReaders) {
    if (!TOMBOLIX_SYSTEM_PROFILE_READER) {
        GTEST_SKIP() << "the platform's reader is the library's own";
    }
    Random random{kSeed};
    int differences = 0;
    for (int number = 0; number < kFiles && differences < 20; ++number) {
        const std::string contents = MakeFile(random);
        const std::string name = "generated-" + std::to_string(number) + ".ini";
        WriteFile(name, contents);
        const std::string path = (Path() / name).string();
        const ProfileFileHandle system = OpenProfileFile(path);
        ASSERT_NE(system, nullptr);
        std::FILE* own = std::fopen(path.c_str(), "rb");
        ASSERT_NE(own, nullptr);

        for (const char* sectionName : kSections) {
            const std::string section = random.Pick(kBlanks) + MixCase(random, sectionName);
            for (const char* keyName : kKeys) {
                const std::string key = MixCase(random, keyName) + random.Pick(kBlanks);
                std::rewind(own);
                const std::string ours =
                    FindProfileValue(own, section, key, REPLY_CAPACITY).value_or("");
                const std::string theirs = ProfileString(*system, section, key);
                std::rewind(own);
                const std::int32_t ourNumber =
                    FindProfileInt(own, section, key).value_or(kFallback);
                const std::int32_t theirNumber = ProfileInt(*system, section, key, kFallback);
                if (ours != theirs || ourNumber != theirNumber) {
                    ++differences;
                    ADD_FAILURE() << "file " << Escaped(contents) << "\n  string "
                                  << Escaped(section) << " " << Escaped(key) << ": ours "
                                  << Escaped(ours) << " (" << ourNumber << "), system's "
                                  << Escaped(theirs) << " (" << theirNumber << ")";
                }
            }
        }
        std::fclose(own);
    }
}

}  // namespace
}  // namespace tombolix
