#include "profile/profile_encoding.h"

namespace tombolix {

namespace {

constexpr std::uint32_t REPLACEMENT = 0xFFFD;

// How many bytes a UTF-8 sequence that starts with `lead` has; 0 when `lead` starts none.
unsigned SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Whether a sequence whose first two bytes are `lead` and `second` can only be overlong, a
// surrogate, or beyond U+10FFFF.
bool CannotBeValid(unsigned char lead, unsigned char second) {
    return (lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
           (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90);
}

void DecodeUtf8(TextDecoder& decoder, std::string_view raw, std::string& out) {
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (decoder.sequenceLength != 0) {
            if (IsUtf8Continuation(byte)) {
                if (decoder.pendingBytes == 1 && CannotBeValid(decoder.leadByte, byte)) {
                    AppendUtf8(REPLACEMENT, out);
                    decoder.sequenceLength = 0;
                    continue;
                }
                decoder.pending = (decoder.pending << 6) | (byte & 0x3F);
                if (++decoder.pendingBytes == decoder.sequenceLength) {
                    AppendUtf8(decoder.pending, out);
                    decoder.sequenceLength = 0;
                }
                continue;
            }
            // The sequence broke off; this byte starts afresh.
            AppendUtf8(REPLACEMENT, out);
            decoder.sequenceLength = 0;
        }
        if (byte < 0x80) {
            out += c;
            continue;
        }
        decoder.sequenceLength = SequenceLength(byte);
        if (decoder.sequenceLength == 0) {
            AppendUtf8(REPLACEMENT, out);
            continue;
        }
        decoder.leadByte = byte;
        decoder.pending = byte & (0x7F >> decoder.sequenceLength);
        decoder.pendingBytes = 1;
    }
}

void TakeUtf16Unit(TextDecoder& decoder, std::uint32_t unit, std::string& out) {
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (decoder.haveSurrogate) {
        decoder.haveSurrogate = false;
        if (low) {
            AppendUtf8(0x10000 + ((decoder.pending - 0xD800) << 10) + (unit - 0xDC00), out);
            return;
        }
        AppendUtf8(REPLACEMENT, out);
    }
    if (high) {
        decoder.pending = unit;
        decoder.haveSurrogate = true;
    } else {
        AppendUtf8(low ? REPLACEMENT : unit, out);
    }
}

void DecodeUtf16(TextDecoder& decoder, std::string_view raw, std::string& out) {
    const bool little = decoder.encoding == TextEncoding::Utf16Le;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (decoder.pendingBytes == 0) {
            decoder.leadByte = byte;
            decoder.pendingBytes = 1;
            continue;
        }
        decoder.pendingBytes = 0;
        const std::uint32_t unit =
            little ? (byte << 8) | decoder.leadByte : (decoder.leadByte << 8) | byte;
        TakeUtf16Unit(decoder, unit, out);
    }
}

}  // namespace

void AppendUtf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

EncodingMark DetectEncoding(std::string_view start) {
    if (start.substr(0, 3) == "\xEF\xBB\xBF") {
        return {TextEncoding::Utf8, 3};
    }
    if (start.substr(0, 2) == "\xFF\xFE") {
        return {TextEncoding::Utf16Le, 2};
    }
    if (start.substr(0, 2) == "\xFE\xFF") {
        return {TextEncoding::Utf16Be, 2};
    }
    return {TextEncoding::Bytes, 0};
}

std::size_t Utf8CutPosition(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t start = limit;
    while (start > 0 && limit - start < 3 &&
           IsUtf8Continuation(static_cast<unsigned char>(text[start]))) {
        --start;
    }
    if (start == limit) {
        return limit;
    }
    const std::size_t length = SequenceLength(static_cast<unsigned char>(text[start]));
    return length > limit - start ? start : limit;
}

const char* EncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8:
            return "UTF-8";
        case TextEncoding::Utf16Le:
            return "UTF-16 LE";
        case TextEncoding::Utf16Be:
            return "UTF-16 BE";
        case TextEncoding::Bytes:
            break;
    }
    return "bytes";
}

void DecodeText(TextDecoder& decoder, std::string_view raw, std::string& out) {
    switch (decoder.encoding) {
        case TextEncoding::Bytes:
            out += raw;
            break;
        case TextEncoding::Utf8:
            DecodeUtf8(decoder, raw, out);
            break;
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be:
            DecodeUtf16(decoder, raw, out);
            break;
    }
}

void FinishText(TextDecoder& decoder, std::string& out) {
    if (decoder.sequenceLength != 0 || decoder.haveSurrogate) {
        AppendUtf8(REPLACEMENT, out);
    }
    const bool utf16 =
        decoder.encoding == TextEncoding::Utf16Le || decoder.encoding == TextEncoding::Utf16Be;
    if (utf16 && decoder.pendingBytes == 1) {
        AppendUtf8(REPLACEMENT, out);
    }
    decoder.sequenceLength = 0;
    decoder.haveSurrogate = false;
    decoder.pendingBytes = 0;
}

}  // namespace tombolix
