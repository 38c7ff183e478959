#include "lsp_places.h"

#include <algorithm>

namespace tombolix {

using json = nlohmann::json;

json Position(LspPosition position) {
    return {{"line", position.line}, {"character", position.character}};
}

json Range(const LspText& document, int line, int column, std::size_t length) {
    const auto start = static_cast<std::size_t>(std::max(column, 1) - 1);
    return {{"start", Position(PositionInText(document, line - 1, start))},
            {"end", Position(PositionInText(document, line - 1, start + length))}};
}

json Location(const std::string& uri, const LspText& document, int line, int column,
              std::size_t length) {
    return {{"uri", uri}, {"range", Range(document, line, column, length)}};
}

std::int64_t ByteColumn(const LspText& document, LspPosition position) {
    return static_cast<std::int64_t>(TextColumn(document, position)) + 1;
}

const TokenPlace* TokenAt(const std::vector<TokenPlace>& tokens, std::int64_t line,
                          std::int64_t column) {
    for (const TokenPlace& token : tokens) {
        if (token.line == line && column >= token.column &&
            column < token.column + static_cast<int>(token.length)) {
            return &token;
        }
    }
    return nullptr;
}

const Section* SectionAt(const PickupModel& model, std::int64_t line) {
    const Section* found = nullptr;
    for (const Section& section : model.sections) {
        if (section.line <= line) {
            found = &section;
        }
    }
    return found;
}

const Key* KeyAt(const Section& section, std::int64_t line) {
    for (const Key& key : section.keys) {
        if (key.line == line) {
            return &key;
        }
    }
    return nullptr;
}

}  // namespace tombolix
