// A lookup of a key without letters compares only the starts of lines with it, skipping the
// lines between. Files where its digits stand elsewhere in lines, open longer or shorter keys, or
// have blanks, a CR or a NUL byte around them, read through windows small enough for their lines
// to straddle two, must answer as the whole-file reading does, which reads every line.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "pickup/pickup_model.h"
#include "profile/profile_reader.h"
#include "support/scratch_directory.h"
#include "tombolix.h"

namespace tombolix {
namespace {

using testing::ScratchDirectory;

struct NumericKeyCase {
    const char* name;
    std::string file;
};

const NumericKeyCase kNumericKeyCases[] = {
    {"its digits inside values", "[l]\n1=12 of 12\n2=x12=y\n3=  12=\n12=found\n"},
    // Wherever a window ends in these lines, what follows in the next is not a line's start.
    {"lines that straddle windows with the key inside",
     "[l]\n1=a 12=no\n2=ab 12=no\n3=abc 12=no\n4=abcd 12=no\n5=abcde 12=no\n12=found\n"},
    {"longer numbers first", "[l]\n123=no\n1234=no\n120=no\n12=found\n"},
    {"shorter numbers first", "[l]\n1=no\n2=no\n12=found\n"},
    {"blanks before the key", "[l]\n1=no\n \t\v12 = found\n"},
    {"blanks before the equals sign", "[l]\n12 \t=found\n"},
    {"lone CRs", "[l]\r1=no\r12=found\r"},
    {"CRLF", "[l]\r\n1=no\r\n12=found\r\n12=second\r\n"},
    {"a NUL byte after the key", std::string("[l]\n1=no\n12\0x=found\n", 21)},
    {"a comment that holds the key", "[l]\n;12=no\n12=found\n"},
    {"a line of the key alone", "[l]\n12\n12=found\n"},
    {"an empty line before it", "[l]\n\n\n12=found\n"},
    {"absent", "[l]\n1=a\n123=b\nx 12=c\n 1 2=d\n"},
    {"in the next section only", "[l]\n1=a\n[m]\n12=other\n"},
    {"behind a header that starts after blanks", "[l]\n1=a\n  [m]\n12=other\n"},
    {"the first of two", "[l]\n12=found\n12=second\n"},
    {"at the end without a line break", "[l]\n1=a\n12=found"},
    {"a header's bracket inside a value", "[l]\n1=[m]\n12=found\n[m]\n12=other\n"},
};

class NumericKeyTest : public ScratchDirectory {};

TEST_F(NumericKeyTest, OnlyLineStartsAreComparedWithTheKey) {
    const std::size_t windows[] = {3, 5, 7, 16, READ_WINDOW};
    const std::string path = (Path() / "keys.ini").string();
    for (const NumericKeyCase& c : kNumericKeyCases) {
        WriteFile("keys.ini", c.file);
        const PickupModel model = ReadPickupModel(c.file);
        for (const std::size_t window : windows) {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            ProfilePass pass(file, window);
            // The second and third lookups start where the pass has been.
            for (const char* key : {"12", "1", "12", "2"}) {
                EXPECT_EQ(FindProfileValue(pass, "l", key, REPLY_CAPACITY),
                          LookUpValue(model, "l", key, REPLY_CAPACITY))
                    << c.name << ", window " << window << ", key " << key;
            }
            std::fclose(file);
        }
    }
}

// The pass remembers the sections it goes by in a table that starts in the pass itself and grows
// onto the heap, more than once for this many: every section looked up after the pass went by
// it, in an order that jumps back and forth, answers what the file says of it.
TEST_F(ScratchDirectory, SectionsLookedUpAfterTheirTableGrewAnswer) {
    constexpr int kSections = 200;
    std::string contents;
    for (int i = 0; i < kSections; ++i) {
        contents += "[s" + std::to_string(i) + "]\nMax=" + std::to_string(i) + "\n1=v" +
                    std::to_string(i) + "\n";
    }
    WriteFile("many.ini", contents);
    std::FILE* file = std::fopen((Path() / "many.ini").string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ProfilePass pass(file, READ_WINDOW);
    EXPECT_EQ(FindProfileInt(pass, "s" + std::to_string(kSections), "Max"), std::nullopt);
    for (int step = 0; step < kSections; ++step) {
        const int i = step * 73 % kSections;
        const std::string section = "S" + std::to_string(i);
        EXPECT_EQ(FindProfileInt(pass, section, "Max"), i) << section;
        EXPECT_EQ(FindProfileValue(pass, section, "1", REPLY_CAPACITY), "v" + std::to_string(i))
            << section;
    }
    std::fclose(file);
}

}  // namespace
}  // namespace tombolix
