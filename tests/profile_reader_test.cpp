#include "platform/profile_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/profile.h"
#include "platform/profile_syntax.h"
#include "support/scratch_directory.h"
#include "tombolix.h"

namespace tombolix {
namespace {

using testing::ScratchDirectory;

struct ReaderCase {
    const char* name;
    std::string file;
    std::string section;
    std::string key;
    std::optional<std::string> expected;
    // Where Wine's reader, which the Windows build is tested against, is known to answer
    // otherwise than the Windows reader that this library follows.
    const char* wineDiffers = nullptr;
};

const std::string k4095(4095, 'v');

const ReaderCase kReaderCases[] = {
    {"names compare case-insensitively", "[Code]\nGreet=hi\n", "CODE", "gREEt", "hi"},
    {"blanks around names and values", " [ CODE ] \n \t key \t = \t value \t \n", "CODE", "key",
     "value"},
    {"vertical tab and form feed are blanks", "[CODE]\n\vkey\f=\v\fvalue\f\v\n", "CODE", "key",
     "value"},
    {"names asked for are trimmed", "[CODE]\nkey=v\n", " CODE\t", "key\r\n", "v"},
    {"inner blanks stay", "[the list]\nthe key=a  b\n", "the list", "the key", "a  b"},
    {"double quotes go, blanks inside stay", "[S]\nk=\" v \"\n", "S", "k", " v "},
    {"single quotes go, blanks inside stay", "[S]\nk=  ' v '  \n", "S", "k", " v "},
    {"unmatched quote stays", "[S]\nk=\"v\n", "S", "k", "\"v"},
    {"mixed quotes stay", "[S]\nk=\"v'\n", "S", "k", "\"v'"},
    {"a lone quote stays", "[S]\nk=\"\n", "S", "k", "\""},
    {"quotes only at both ends", "[S]\nk=\"a\" and \"b\"\n", "S", "k", "a\" and \"b"},
    {"empty quotes give empty value", "[S]\nk=\"\"\n", "S", "k", ""},
    {"text after the header is ignored", "[S] trailing words\nk=v\n", "S", "k", "v"},
    {"header name runs to the last bracket", "[S]T]\nk=v\n", "S]T", "k", "v"},
    {"indented header", "   [S]\nk=v\n", "S", "k", "v"},
    {"bracket line without close is no header", "[S\nk=v\n", "S", "k", std::nullopt},
    {"bracket line without close keeps the section", "[T]\n[S\nk=v\n", "T", "k", "v"},
    {"bracket line without close can be a key", "[T]\n[S=v\n", "T", "[S", "v"},
    {"comment lines define nothing", "[S]\n;k=v\n", "S", ";k", std::nullopt,
     "Wine reads a \";\" line as a key; Windows skips it"},
    {"indented comment", "[S]\n  ; note=x\nk=v\n", "S", "k", "v"},
    {"line without equals defines no key", "[S]\nk\n", "S", "k", std::nullopt},
    {"line without equals is passed over", "[S]\nk\nk=v\n", "S", "k", "v",
     "Wine reads a line without \"=\" as a key with an empty value; Windows defines no key"},
    {"value may hold equals", "[S]\nk=a=b\n", "S", "k", "a=b"},
    {"keys before the first header", "k=v\n[S]\nk=w\n", "", "k", "v"},
    {"first of duplicate sections only", "[S]\na=1\n[s]\nb=2\n", "S", "b", std::nullopt},
    {"first of duplicate sections is read", "[S]\na=1\n[s]\na=2\n", "S", "a", "1"},
    {"first of duplicate keys wins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
    {"empty key", "[S]\n=v\n", "S", "", "v"},
    {"empty key with blanks", "[S]\n  = v\n", "S", "", "v"},
    {"CRLF line ends", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", "w"},
    {"lone CR line ends", "[S]\rk=v\rj=w\r", "S", "j", "w"},
    {"mixed line ends", "[S]\r\na=1\rb=2\nc=3", "S", "b", "2"},
    {"no line break at the end", "[S]\nk=v", "S", "k", "v"},
    {"byte-order mark is skipped", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
    {"empty file", "", "S", "k", std::nullopt},
    {"missing section", "[S]\nk=v\n", "T", "k", std::nullopt},
    {"missing key", "[S]\nk=v\n", "S", "j", std::nullopt},
    {"empty value", "[S]\nk=\n", "S", "k", ""},
    {"value of 4095 bytes", "[S]\nk=" + k4095 + "\n", "S", "k", k4095},
    {"value of 4096 bytes is cut", "[S]\nk=" + k4095 + "w\n", "S", "k", k4095},
    {"value of 100000 bytes is cut", "[S]\nk=" + std::string(100000, 'v') + "\n", "S", "k", k4095},
    {"quoted value of 100000 bytes", "[S]\nk=\"" + std::string(100000, 'v') + "\"\n", "S", "k",
     k4095},
    {"quoted 100000 bytes, unmatched", "[S]\nk=\"" + std::string(100000, 'v') + "'\n", "S", "k",
     "\"" + std::string(4094, 'v')},
    {"a key after a very long line", "[S]\nx=" + std::string(200000, 'v') + "\nk=v\n", "S", "k",
     "v"},
    {"longest name asked for", "[S]\n" + std::string(32766, 'k') + "=v\n", "S",
     std::string(32766, 'k'), "v"},
    {"longer names read as absent", "[S]\n" + std::string(32767, 'k') + "=v\n", "S",
     std::string(32767, 'k'), std::nullopt},
    {"longer section names read as absent", "[" + std::string(32767, 's') + "]\nk=v\n",
     std::string(32767, 's'), "k", std::nullopt},
    {"far longer names read as absent", "[S]\nk=v\n", "S", std::string(100000, 'k'), std::nullopt},
    {"a NUL byte ends the value", std::string("[S]\nk=ab\0cd\n", 12), "S", "k", "ab"},
};

class ProfileReaderTest : public ScratchDirectory {
protected:
    // "Max" of section "L" in the file `name`, through the platform's reader; -99 when absent.
    std::int32_t MaxIn(const std::string& name) const {
        const ProfileFileHandle file = OpenProfileFile((Path() / name).string());
        return file ? ProfileInt(*file, "L", "Max", -99) : -99;
    }
};

TEST_F(ProfileReaderTest, ReadsAsTheWindowsReader) {
    int number = 0;
    for (const ReaderCase& c : kReaderCases) {
        // A file of its own for each case: the Windows reader caches what it read.
        const std::string name = "case-" + std::to_string(number++) + ".ini";
        WriteFile(name, c.file);
        const std::string path = (Path() / name).string();

        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr) << path;
        EXPECT_EQ(FindProfileValue(file, c.section, c.key, REPLY_CAPACITY), c.expected) << c.name;
        std::fclose(file);

        // The platform's lookup: the same reader on Linux, the system's reader on Windows.
        if (TOMBOLIX_SYSTEM_PROFILE_READER && c.wineDiffers != nullptr) {
            std::cout << "[ NOTE     ] " << c.name << ": " << c.wineDiffers << "\n";
            continue;
        }
        const ProfileFileHandle profile = OpenProfileFile(path);
        ASSERT_NE(profile, nullptr) << path;
        EXPECT_EQ(ProfileString(*profile, c.section, c.key), c.expected.value_or("")) << c.name;
    }
}

struct IntegerCase {
    std::string text;
    std::int32_t expected;
};

const IntegerCase kIntegerCases[] = {
    {"5", 5},
    {"+5", 5},
    {"-5", -5},
    {"007", 7},
    {"12 apples", 12},
    {"12abc", 12},
    {"0x1F", 31},
    {"0xff", 255},
    {"0X1F", 0},
    {"0o17", 15},
    {"0O17", 0},
    {"0b101", 5},
    {"0b102", 2},
    {"-0x10", -16},
    {"0x", 0},
    {"- 5", 0},
    {"+", 0},
    {"abc", 0},
    {"\"7\"", 7},
    {"2147483647", 2147483647},
    {"2147483648", INT_MIN},
    {"-2147483648", INT_MIN},
    {"4294967295", -1},
    {"4294967296", 0},
    {"4294967303", 7},
    {"0xFFFFFFFF", -1},
};

TEST(ParseProfileIntTest, ReadsAsTheWindowsReader) {
    for (const IntegerCase& c : kIntegerCases) {
        EXPECT_EQ(ParseProfileInt(UnquoteValue(TrimBlanks(c.text))), c.expected) << c.text;
    }
}

TEST_F(ProfileReaderTest, IntegersFromTheFileReadAsTheWindowsReader) {
    int number = 0;
    for (const IntegerCase& c : kIntegerCases) {
        const std::string name = "max-" + std::to_string(number++) + ".ini";
        WriteFile(name, "[L]\nMax=" + c.text + "\n");
        EXPECT_EQ(MaxIn(name), c.expected) << c.text;
    }
    const std::pair<const char*, const char*> absent[] = {
        {"no-key.ini", "[L]\nMin=1\n"},
        {"empty.ini", "[L]\nMax=\n"},
        {"empty-quotes.ini", "[L]\nMax=\"\"\n"},
    };
    for (const auto& [name, file] : absent) {
        WriteFile(name, file);
        EXPECT_EQ(MaxIn(name), -99) << name;
    }
    EXPECT_EQ(OpenProfileFile((Path() / "no-such-file.ini").string()), nullptr);
}

}  // namespace
}  // namespace tombolix
