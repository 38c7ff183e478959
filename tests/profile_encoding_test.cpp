// Decoding of files with a byte-order mark, piece by piece, against hand-written UTF-8.

#include "profile/profile_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace tombolix {
namespace {

struct DecodeCase {
    const char* name;
    TextEncoding encoding;
    std::string raw;
    std::string utf8;
};

const std::string kReplacement = "\xEF\xBF\xBD";

const DecodeCase kDecodeCases[] = {
    {"ascii and two-byte", TextEncoding::Utf8, "caf\xC3\xA9", "caf\xC3\xA9"},
    {"four-byte", TextEncoding::Utf8, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"a lone continuation byte", TextEncoding::Utf8, "a\x80z", "a" + kReplacement + "z"},
    {"a sequence broken off", TextEncoding::Utf8, "\xE2\x82z", kReplacement + "z"},
    {"a sequence cut by the end", TextEncoding::Utf8, "a\xE2\x82", "a" + kReplacement},
    {"a surrogate", TextEncoding::Utf8, "\xED\xA0\x80", kReplacement + kReplacement},
    {"beyond U+10FFFF", TextEncoding::Utf8, "\xF4\x90\x80\x80",
     kReplacement + kReplacement + kReplacement},
    {"overlong", TextEncoding::Utf8, "\xC0\xAF\xE0\x80\x80",
     kReplacement + kReplacement + kReplacement + kReplacement},
    {"UTF-16 LE", TextEncoding::Utf16Le, std::string("a\0\xE9\0\xAC\x20", 6),
     "a\xC3\xA9\xE2\x82\xAC"},
    {"UTF-16 BE", TextEncoding::Utf16Be, std::string("\0a\x20\xAC", 4), "a\xE2\x82\xAC"},
    {"a surrogate pair", TextEncoding::Utf16Le, std::string("\x3D\xD8\x00\xDE", 4),
     "\xF0\x9F\x98\x80"},
    {"unpaired surrogates", TextEncoding::Utf16Le, std::string("\x00\xDCz\0\x00\xD8", 6),
     kReplacement + "z" + kReplacement},
    {"an odd last byte", TextEncoding::Utf16Le, std::string("z\0x", 3), "z" + kReplacement},
    {"NUL stays", TextEncoding::Utf16Le, std::string("\0\0", 2), std::string(1, '\0')},
};

TEST(ProfileEncodingTest, DecodesWholeAndInEveryPairOfPieces) {
    for (const DecodeCase& c : kDecodeCases) {
        for (std::size_t split = 0; split <= c.raw.size(); ++split) {
            TextDecoder decoder{c.encoding};
            std::string out;
            DecodeText(decoder, c.raw.substr(0, split), out);
            DecodeText(decoder, c.raw.substr(split), out);
            FinishText(decoder, out);
            EXPECT_EQ(out, c.utf8) << c.name << ", split at " << split;
        }
    }
}

TEST(ProfileEncodingTest, TellsTheEncodingByTheMark) {
    const std::pair<std::string, TextEncoding> cases[] = {
        {"\xEF\xBB\xBFx", TextEncoding::Utf8}, {"\xFF\xFEx", TextEncoding::Utf16Le},
        {"\xFE\xFFx", TextEncoding::Utf16Be},  {"\xEF\xBBx", TextEncoding::Bytes},
        {"[CODE]", TextEncoding::Bytes},       {"", TextEncoding::Bytes},
    };
    for (const auto& [start, encoding] : cases) {
        EXPECT_EQ(DetectEncoding(start).encoding, encoding) << start;
    }
}

}  // namespace
}  // namespace tombolix
