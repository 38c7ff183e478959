#include "lsp_document.h"

#include <algorithm>

#include "profile/profile_encoding.h"
#include "profile/profile_syntax.h"

namespace tombolix {

namespace {

// How many UTF-16 code units the UTF-8 sequence that `lead` starts takes: 2 for four bytes.
int Utf16Units(unsigned char lead) {
    return lead >= 0xF0 ? 2 : 1;
}

}  // namespace

void SetDocumentText(LspDocument& document, std::string text) {
    document.text = std::move(text);
    document.lineStarts.assign(1, 0);
    const std::string_view t = document.text;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (const std::size_t lineBreak = LineBreakLength(t, i)) {
            i += lineBreak - 1;
            document.lineStarts.push_back(i + 1);
        }
    }
}

std::string_view DocumentLine(const LspDocument& document, int line) {
    if (line < 0 || static_cast<std::size_t>(line) >= document.lineStarts.size()) {
        return {};
    }
    const std::size_t start = document.lineStarts[static_cast<std::size_t>(line)];
    std::size_t end = static_cast<std::size_t>(line) + 1 < document.lineStarts.size()
                          ? document.lineStarts[static_cast<std::size_t>(line) + 1]
                          : document.text.size();
    while (end > start && IsLineBreak(document.text[end - 1])) {
        --end;
    }
    return std::string_view(document.text).substr(start, end - start);
}

std::size_t DocumentOffset(const LspDocument& document, LspPosition position) {
    if (position.line < 0) {
        return 0;
    }
    if (static_cast<std::size_t>(position.line) >= document.lineStarts.size()) {
        return document.text.size();
    }
    const std::string_view line = DocumentLine(document, position.line);
    std::size_t column = 0;
    int units = 0;
    while (column < line.size() && units < position.character) {
        units += Utf16Units(static_cast<unsigned char>(line[column]));
        ++column;
        while (column < line.size() &&
               IsUtf8Continuation(static_cast<unsigned char>(line[column]))) {
            ++column;
        }
    }
    return document.lineStarts[static_cast<std::size_t>(position.line)] + column;
}

LspPosition DocumentPosition(const LspDocument& document, int line, std::size_t column) {
    const std::string_view text = DocumentLine(document, line);
    column = std::min(column, text.size());
    int units = 0;
    for (std::size_t i = 0; i < column; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!IsUtf8Continuation(c)) {
            units += Utf16Units(c);
        }
    }
    return {line, units};
}

void ChangeDocument(LspDocument& document, LspPosition start, LspPosition end,
                    std::string_view replacement) {
    std::size_t from = DocumentOffset(document, start);
    std::size_t to = DocumentOffset(document, end);
    if (to < from) {
        std::swap(from, to);
    }
    std::string text = document.text;
    text.replace(from, to - from, replacement);
    SetDocumentText(document, std::move(text));
}

}  // namespace tombolix
