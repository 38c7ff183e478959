#pragma once

// Windows-1252, the ANSI code page in which the Windows reader answers on the machines Tombolix
// is tested on. In a file with a byte-order mark the reader holds the text as UTF-16 and gives
// it to the library in the code page, and the library's lookups go back through it, so a name
// that the code page cannot hold is looked up as another name.

#include <string>
#include <string_view>

namespace tombolix {

constexpr int WINDOWS_CODE_PAGE = 1252;

// What WideCharToMultiByte with default flags makes of `utf8`, well-formed UTF-8, in code page
// 1252: the code page's byte for each character it holds, a best-fit byte for some others ("A"
// for U+0100), and "?" for the rest, one for each UTF-16 unit (so "??" for an emoji).
std::string ToWindows1252(std::string_view utf8);

// Code page 1252 text as UTF-8, as MultiByteToWideChar reads it.
std::string FromWindows1252(std::string_view bytes);

// The character that `byte` stands for in code page 1252.
char32_t Windows1252Character(unsigned char byte);

// The byte that WideCharToMultiByte gives for the character `c` of the Basic Multilingual Plane,
// as ToWindows1252; '?' for a character that it has no byte for.
unsigned char Windows1252Byte(char32_t c);

}  // namespace tombolix
