#include "profile/profile_syntax.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace tombolix {
namespace {

struct IntegerCase {
    std::string text;
    std::int32_t value;
    unsigned base;
    bool wrapped;
};

// The base and the wrap are what the language server tells of a "Max"; the values follow the
// Windows reader (the differential test holds the reader to it).
const IntegerCase kIntegerCases[] = {
    {"10x3", 10, 10, false},  // an "x" after digits is no base prefix
    {"0x1F", 31, 16, false},
    {"0o17", 15, 8, false},
    {"0b101", 5, 2, false},
    {"0X10", 0, 10, false},  // upper case is no prefix
    {"017", 17, 10, false},
    {" +7", 7, 10, false},
    {"", 0, 10, false},
    {"2147483647", INT32_MAX, 10, false},
    {"2147483648", INT32_MIN, 10, true},
    {"-2147483648", INT32_MIN, 10, false},
    {"-2147483649", INT32_MAX, 10, true},
    {"4294967298", 2, 10, true},
    {"0xFFFFFFFF", -1, 16, true},
    {"-0x80000000", INT32_MIN, 16, false},
    {"99999999999999999999999", static_cast<std::int32_t>(4135583743u), 10, true},
};

TEST(ReadProfileIntegerTest, ReportsTheValueTheBaseAndAnyWrap) {
    for (const IntegerCase& c : kIntegerCases) {
        const ProfileInteger integer = ReadProfileInteger(c.text);
        EXPECT_EQ(integer.value, c.value) << c.text;
        EXPECT_EQ(integer.base, c.base) << c.text;
        EXPECT_EQ(integer.wrapped, c.wrapped) << c.text;
        EXPECT_EQ(ParseProfileInt(c.text), c.value) << c.text;
    }
}

// Every byte, in each of the eight places of a word and in a last word of its own: the hash
// folds exactly the capitals that FoldProfileName folds, and tells apart what it leaves apart.
TEST(ProfileNameHashTest, FoldsTheCaseOfAsciiLettersOnly) {
    for (const std::size_t place : {0u, 3u, 7u, 8u}) {
        std::map<std::string, std::uint64_t> hashes;
        for (int byte = 0; byte < 256; ++byte) {
            std::string name = "kEy-nAme";
            name.insert(place, 1, static_cast<char>(byte));
            const std::string folded = FoldProfileName(name);
            EXPECT_EQ(ProfileNameHash(name), ProfileNameHash(folded)) << place << " " << byte;
            hashes.emplace(folded, ProfileNameHash(folded));
        }
        std::set<std::uint64_t> distinct;
        for (const auto& [folded, hash] : hashes) {
            distinct.insert(hash);
        }
        EXPECT_EQ(distinct.size(), hashes.size()) << place;
    }
    EXPECT_NE(ProfileNameHash("a"), ProfileNameHash(std::string("a\0", 2)));
    EXPECT_NE(ProfileNameHash(""), ProfileNameHash(std::string(8, '\0')));
}

// Every pair of bytes, in the first, a middle and the last place of names of each length that the
// comparison takes in other pieces: two names are equal exactly when their folds, made a byte at
// a time, are. The bytes 0x40 and 0x60, 0x5B and 0x7B, 0xC1 and 0xE1 differ by the case bit
// alone and stay apart.
TEST(ProfileNamesEqualTest, FoldsTheCaseOfAsciiLettersOnly) {
    for (std::size_t length = 1; length <= 17; ++length) {
        for (const std::size_t place : {std::size_t{0}, length / 2, length - 1}) {
            for (int first = 0; first < 256; ++first) {
                std::string left(length, 'k');
                left[place] = static_cast<char>(first);
                for (int second = 0; second < 256; ++second) {
                    std::string right(length, 'K');
                    right[place] = static_cast<char>(second);
                    ASSERT_EQ(ProfileNamesEqual(left, right),
                              FoldProfileName(left) == FoldProfileName(right))
                        << length << " " << place << " " << first << " " << second;
                }
            }
        }
    }
    EXPECT_TRUE(ProfileNamesEqual("", ""));
    EXPECT_FALSE(ProfileNamesEqual("list", "lists"));
}

}  // namespace
}  // namespace tombolix
