#pragma once

// A document that an editor has open, as the language server keeps it: its text, changed as the
// editor says, and the translation between byte columns and the editor's positions (lines from
// 0, characters counted in UTF-16 code units, as the protocol counts them by default).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

struct LspPosition {
    int line = 0;
    int character = 0;
};

struct LspDocument {
    std::string text;
    std::vector<std::size_t> lineStarts;  // the byte offset where each line starts
};

// Replaces the document's text and counts its lines as the reader does (LF, CRLF or a lone CR).
void SetDocumentText(LspDocument& document, std::string text);

// The text of line `line` (from 0) without its line break; empty past the end.
std::string_view DocumentLine(const LspDocument& document, int line);

// The byte offset of `position` in the text, clamped to the text and to its line.
std::size_t DocumentOffset(const LspDocument& document, LspPosition position);

// The position of byte `column` (from 0) in line `line` (from 0).
LspPosition DocumentPosition(const LspDocument& document, int line, std::size_t column);

// Replaces the text between `start` and `end` by `replacement`.
void ChangeDocument(LspDocument& document, LspPosition start, LspPosition end,
                    std::string_view replacement);

}  // namespace tombolix
