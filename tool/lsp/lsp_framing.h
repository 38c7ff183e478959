#pragma once

// The framing of the Language Server Protocol's JSON-RPC messages: headers, a blank line, then a
// body of Content-Length bytes.

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace tombolix {

// A body longer than this is read past and reported as too large.
constexpr std::size_t LSP_MESSAGE_CAPACITY = 64 * 1024 * 1024;

struct LspFrame {
    std::string body;
    bool tooLarge = false;   // the body was longer than LSP_MESSAGE_CAPACITY and left out
    bool malformed = false;  // the headers had no usable Content-Length
};

// The next message; nothing at the end of the input.
std::optional<LspFrame> ReadLspFrame(std::istream& in);

void WriteLspFrame(std::ostream& out, const std::string& body);

}  // namespace tombolix
