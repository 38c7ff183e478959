#pragma once

// The framing of the Language Server Protocol's JSON-RPC messages: headers, a blank line, then a
// body of Content-Length bytes.

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace tombolix {

// A body longer than this is read past and refused. It leaves room for a document of
// LSP_DOCUMENT_CAPACITY bytes with every byte escaped, so that such a document is refused by
// name rather than as a nameless message.
constexpr std::size_t LSP_MESSAGE_CAPACITY = 64 * 1024 * 1024;

// A header line longer than this is read past, not kept: no header of the protocol comes close.
constexpr std::size_t LSP_HEADER_LINE_CAPACITY = 1024;

struct LspFrame {
    std::string body;
    std::string fault;  // why the frame cannot be read as a message; empty when it can
};

// The next message; nothing at the end of the input, also when it ends inside a message.
std::optional<LspFrame> ReadLspFrame(std::istream& in);

void WriteLspFrame(std::ostream& out, const std::string& body);

}  // namespace tombolix
