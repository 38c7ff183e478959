#include "lsp_places.h"

#include <algorithm>
#include <iterator>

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

LspPosition RangesInOrder::At(int line, std::size_t column) {
    const std::int64_t at = line - 1;
    if (at != line_) {
        line_ = at;
        content_ = TextLine(text_, at);
        column_ = 0;
        units_ = 0;
    }
    column = std::min(column, content_.size());
    if (column < column_) {
        column_ = 0;
        units_ = 0;
    }
    units_ += Utf16Length(content_.substr(column_, column - column_));
    column_ = column;
    return {at, units_};
}

json RangesInOrder::Range(int line, int column, std::size_t length) {
    const auto start = static_cast<std::size_t>(std::max(column, 1) - 1);
    const LspPosition from = At(line, start);
    return {{"start", Position(from)}, {"end", Position(At(line, start + length))}};
}

std::int64_t ByteColumn(const LspText& document, LspPosition position) {
    return static_cast<std::int64_t>(TextColumn(document, position)) + 1;
}

TokenRun TokensOnLine(const std::vector<TokenPlace>& tokens, std::int64_t line) {
    const auto first = std::lower_bound(
        tokens.begin(), tokens.end(), line,
        [](const TokenPlace& token, std::int64_t wanted) { return token.line < wanted; });
    const auto last = std::upper_bound(
        first, tokens.end(), line,
        [](std::int64_t wanted, const TokenPlace& token) { return wanted < token.line; });
    return {tokens.data() + (first - tokens.begin()), tokens.data() + (last - tokens.begin())};
}

const TokenPlace* TokenAt(const std::vector<TokenPlace>& tokens, std::int64_t line,
                          std::int64_t column) {
    for (const TokenPlace& token : TokensOnLine(tokens, line)) {
        if (column >= token.column &&
            column < token.column + static_cast<std::int64_t>(token.length)) {
            return &token;
        }
    }
    return nullptr;
}

const Section* SectionAt(const PickupModel& model, std::int64_t line) {
    // The sections stand in the order of their lines.
    const auto after = std::upper_bound(
        model.sections.begin(), model.sections.end(), line,
        [](std::int64_t wanted, const Section& section) { return wanted < section.line; });
    return after == model.sections.begin() ? nullptr : &*std::prev(after);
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
