#include "lsp_framing.h"

#include <cctype>

namespace tombolix {

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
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

}  // namespace

std::optional<LspFrame> ReadLspFrame(std::istream& in) {
    LspFrame frame;
    std::optional<std::size_t> length;
    std::string line;
    bool sawHeader = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            if (!sawHeader) {
                continue;  // blank lines between messages
            }
            break;
        }
        sawHeader = true;
        if (StartsWithNoCase(line, "content-length:")) {
            const std::string digits = line.substr(15);
            std::size_t value = 0;
            bool any = false;
            bool overflow = false;
            for (const char c : digits) {
                if (c == ' ' || c == '\t') {
                    continue;
                }
                if (c < '0' || c > '9') {
                    any = false;
                    break;
                }
                any = true;
                overflow = overflow || value > (SIZE_MAX - 9) / 10;
                value = value * 10 + static_cast<std::size_t>(c - '0');
            }
            length = any && !overflow ? std::optional<std::size_t>(value) : std::nullopt;
        }
    }
    if (!sawHeader) {
        return std::nullopt;
    }
    if (!length) {
        frame.malformed = true;
        return frame;
    }
    if (*length > LSP_MESSAGE_CAPACITY) {
        frame.tooLarge = true;
        in.ignore(static_cast<std::streamsize>(*length));
        return frame;
    }
    frame.body.resize(*length);
    in.read(frame.body.data(), static_cast<std::streamsize>(*length));
    if (static_cast<std::size_t>(in.gcount()) != *length) {
        return std::nullopt;  // the input ended inside the body
    }
    return frame;
}

void WriteLspFrame(std::ostream& out, const std::string& body) {
    out << "Content-Length: " << body.size() << "\r\n\r\n" << body;
    out.flush();
}

}  // namespace tombolix
