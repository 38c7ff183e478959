#pragma once

// The encodings in which the Windows reader reads an initialization file, told by the file's
// first bytes. It answers in the process's ANSI code page, converting a file that starts with a
// byte-order mark and passing a file without one through byte for byte; the library's own reader
// does the same with UTF-8 as its code page, so marked files read as UTF-8 and others as bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tombolix {

enum class TextEncoding {
    Bytes,    // no byte-order mark: the bytes as they stand
    Utf8,     // EF BB BF
    Utf16Le,  // FF FE, as Notepad saves "Unicode"
    Utf16Be,  // FE FF
};

// The longest byte-order mark.
constexpr std::size_t BYTE_ORDER_MARK_CAPACITY = 3;

struct EncodingMark {
    TextEncoding encoding;
    std::size_t length;  // of the mark, which is not part of the text
};

// The encoding that the first bytes of a file announce; `start` holds at least
// BYTE_ORDER_MARK_CAPACITY bytes unless the file is shorter.
EncodingMark DetectEncoding(std::string_view start);

// "UTF-8", "UTF-16 LE", "UTF-16 BE"; "bytes" for a file without a mark.
const char* EncodingName(TextEncoding encoding);

// Appends the UTF-8 of the code point `code` (at most U+10FFFF) to `out`.
void AppendUtf8(std::uint32_t code, std::string& out);

// A byte that continues a UTF-8 sequence, 10xxxxxx, and so starts no character.
inline bool IsUtf8Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Where to cut `text` to at most `limit` bytes without splitting a UTF-8 sequence: the cut moves
// back to the start of a sequence that it would split; text that is not UTF-8 there is cut at the
// limit.
std::size_t Utf8CutPosition(std::string_view text, std::size_t limit);

// Turns text of one encoding into UTF-8 piece by piece; a character split between two pieces is
// held back until the next. Ill-formed input becomes U+FFFD: an unpaired surrogate, and in UTF-8
// each byte that starts no sequence and each sequence that breaks off, as soon as its second
// byte shows that it can only be overlong, a surrogate or beyond U+10FFFF (so ED A0 80 gives two
// replacement characters, as the Windows conversion does), and a last odd byte of UTF-16.
struct TextDecoder {
    TextEncoding encoding;
    std::uint32_t pending = 0;    // UTF-8: the code point so far; UTF-16: a high surrogate
    unsigned pendingBytes = 0;    // UTF-8: bytes of a sequence taken; UTF-16: 1 with a byte
    unsigned sequenceLength = 0;  // UTF-8: bytes the sequence needs
    unsigned char leadByte = 0;   // UTF-8: its first byte; UTF-16: a byte of an odd half
    bool haveSurrogate = false;   // UTF-16: `pending` holds a high surrogate
};

// Appends the UTF-8 for `raw` to `out`.
void DecodeText(TextDecoder& decoder, std::string_view raw, std::string& out);

// Appends what the end of the input makes of anything held back.
void FinishText(TextDecoder& decoder, std::string& out);

}  // namespace tombolix
