#include "lsp_framing.h"

#include <cctype>
#include <string_view>

namespace tombolix {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::string_view TrimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The number that `text` is, digits only; nothing for anything else, or for a number that no
// message could be as long as.
std::optional<std::size_t> ContentLength(std::string_view text) {
    text = TrimSpaces(text);
    constexpr std::size_t MOST_DIGITS = 18;  // below SIZE_MAX on every target
    if (text.empty() || text.size() > MOST_DIGITS) {
        return std::nullopt;
    }
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

// Reads one header line into `line`, without its line break, keeping at most
// LSP_HEADER_LINE_CAPACITY bytes; false at the end of the input. `tooLong` says that bytes were
// left out.
bool ReadHeaderLine(std::streambuf& in, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    for (;;) {
        const int c = in.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            return false;
        }
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        if (line.size() < LSP_HEADER_LINE_CAPACITY + 1) {
            line.push_back(static_cast<char>(c));
        } else {
            tooLong = true;
        }
    }
}

}  // namespace

std::optional<LspFrame> ReadLspFrame(std::istream& in) {
    std::streambuf& buffer = *in.rdbuf();
    LspFrame frame;
    std::optional<std::size_t> length;
    bool sawLength = false;
    bool sawHeader = false;
    std::string line;
    bool tooLong = false;
    for (;;) {
        if (!ReadHeaderLine(buffer, line, tooLong)) {
            return std::nullopt;
        }
        if (line.empty() && !tooLong) {
            if (!sawHeader) {
                continue;  // blank lines between messages
            }
            break;
        }
        sawHeader = true;
        if (tooLong || line.size() > LSP_HEADER_LINE_CAPACITY) {
            frame.fault = "a header line is longer than " +
                          std::to_string(LSP_HEADER_LINE_CAPACITY) + " bytes";
        } else if (StartsWithNoCase(line, "content-length:")) {
            const std::optional<std::size_t> value =
                ContentLength(std::string_view(line).substr(15));
            if (!value) {
                frame.fault = "the Content-Length is not a number of bytes";
            } else if (sawLength && value != length) {
                frame.fault = "the message has two different Content-Length headers";
            }
            sawLength = true;
            length = value;
        }
    }
    if (frame.fault.empty() && !sawLength) {
        frame.fault = "the message has no Content-Length";
    }
    if (!frame.fault.empty()) {
        return frame;  // without a length, the body cannot be told from the next headers
    }
    if (*length > LSP_MESSAGE_CAPACITY) {
        frame.fault =
            "the message is longer than " + std::to_string(LSP_MESSAGE_CAPACITY) + " bytes";
        in.ignore(static_cast<std::streamsize>(*length));
        if (static_cast<std::size_t>(in.gcount()) != *length) {
            return std::nullopt;
        }
        return frame;
    }
    frame.body.resize(*length);
    in.read(frame.body.data(), static_cast<std::streamsize>(*length));
    if (static_cast<std::size_t>(in.gcount()) != *length) {
        return std::nullopt;
    }
    return frame;
}

void WriteLspFrame(std::ostream& out, const std::string& body) {
    out << "Content-Length: " << body.size() << "\r\n\r\n" << body;
    out.flush();
}

}  // namespace tombolix
