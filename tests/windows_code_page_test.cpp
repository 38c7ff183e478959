// The checker's table of code page 1252 against the Windows conversion itself, for every
// character of the Basic Multilingual Plane and every byte. Built for Windows only, where the
// conversion is there to ask.

#include "windows_code_page.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace tombolix {
namespace {

TEST(WindowsCodePageTest, TheAnsiCodePageIs1252) {
    EXPECT_EQ(GetACP(), static_cast<UINT>(WINDOWS_CODE_PAGE));
}

TEST(WindowsCodePageTest, EveryCharacterConvertsAsWideCharToMultiByte) {
    int differ = 0;
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const WCHAR wide = static_cast<WCHAR>(c);
        char bytes[8];
        const int length =
            WideCharToMultiByte(CP_ACP, 0, &wide, 1, bytes, sizeof bytes, nullptr, nullptr);
        ASSERT_EQ(length, 1) << std::hex << c;
        if (static_cast<unsigned char>(bytes[0]) != Windows1252Byte(c) && ++differ <= 10) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": Windows gives "
                          << static_cast<unsigned>(static_cast<unsigned char>(bytes[0]));
        }
    }
    EXPECT_EQ(differ, 0);
}

TEST(WindowsCodePageTest, EveryByteReadsAsMultiByteToWideChar) {
    for (unsigned byte = 1; byte <= 0xFF; ++byte) {
        const char narrow = static_cast<char>(byte);
        WCHAR wide[2] = {};
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &narrow, 1, wide, 2), 1) << byte;
        EXPECT_EQ(static_cast<char32_t>(wide[0]),
                  Windows1252Character(static_cast<unsigned char>(byte)))
            << byte;
    }
}

TEST(WindowsCodePageTest, CharactersBeyondThePlaneGiveAQuestionMarkForEachHalf) {
    const WCHAR emoji[] = {0xD83D, 0xDE00};
    char bytes[8];
    const int length =
        WideCharToMultiByte(CP_ACP, 0, emoji, 2, bytes, sizeof bytes, nullptr, nullptr);
    EXPECT_EQ(std::string(bytes, length), ToWindows1252("\xF0\x9F\x98\x80"));
}

}  // namespace
}  // namespace tombolix
