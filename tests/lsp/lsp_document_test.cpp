// The language server's document, edited in blocks, against a plain string edited the slow way:
// each edit rescans the whole text for its lines, as the protocol counts positions.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lsp_document.h"

namespace tombolix {
namespace {

// The byte offset of (line, character) in `text`, found by walking the whole text: lines end at
// LF, CRLF or a lone CR; characters count UTF-16 code units; both clamp.
std::size_t NaiveOffset(const std::string& text, std::int64_t line, std::int64_t character) {
    std::size_t at = 0;
    for (std::int64_t l = 0; l < line; ++l) {
        while (at < text.size() && text[at] != '\n' && text[at] != '\r') {
            ++at;
        }
        if (at == text.size()) {
            return at;
        }
        at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    }
    std::int64_t units = 0;
    while (at < text.size() && text[at] != '\n' && text[at] != '\r' && units < character) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        units += bytes == 4 ? 2 : 1;
        at += bytes;
    }
    return at;
}

std::size_t NaiveLines(const std::string& text) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && text.compare(i, 2, "\r\n") != 0)) {
            ++lines;
        }
    }
    return lines;
}

std::string RandomText(std::mt19937& random, std::size_t pieces) {
    static const std::vector<std::string> alphabet = {
        "a", "bc", "=", "[x]", "\n", "\r", "\r\n", "\xc3\xa9", "\xf0\x9f\x98\x80", "\n\n"};
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i) {
        text += alphabet[random() % alphabet.size()];
    }
    return text;
}

TEST(LspDocument, EditsInBlocksMatchEditsOfTheWholeText) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        // Some documents of many blocks, so that edits cross and empty them.
        std::string expected = RandomText(random, seed % 4 == 0 ? 20000 : 200);
        LspDocument document;
        SetDocumentText(document, expected);
        for (int edit = 0; edit < 300; ++edit) {
            const auto lines = static_cast<std::int64_t>(NaiveLines(expected));
            const LspPosition start = {static_cast<std::int64_t>(random() % (lines + 2)),
                                       static_cast<std::int64_t>(random() % 12)};
            const LspPosition end =
                random() % 3 == 0
                    ? start
                    : LspPosition{start.line + static_cast<std::int64_t>(random() % 3),
                                  static_cast<std::int64_t>(random() % 12)};
            const std::string replacement = RandomText(random, random() % 4);
            std::size_t from = NaiveOffset(expected, start.line, start.character);
            std::size_t to = NaiveOffset(expected, end.line, end.character);
            ASSERT_EQ(DocumentOffset(document, start), from) << "seed " << seed;
            ASSERT_EQ(DocumentOffset(document, end), to) << "seed " << seed;
            if (to < from) {
                std::swap(from, to);
            }
            expected.replace(from, to - from, replacement);
            ChangeDocument(document, from, to, replacement);
            ASSERT_EQ(document.size, expected.size()) << "seed " << seed << ", edit " << edit;
            std::size_t breaks = 0;
            for (std::size_t b = 0; b < document.blocks.size(); ++b) {
                ASSERT_FALSE(document.blocks[b].empty());
                breaks += document.blockBreaks[b];
            }
            ASSERT_EQ(breaks + 1, NaiveLines(expected)) << "seed " << seed << ", edit " << edit;
        }
        const LspText text = MakeLspText(DocumentText(document));
        ASSERT_EQ(text.text, expected) << "seed " << seed;
        ASSERT_EQ(static_cast<std::size_t>(LineCount(text)), NaiveLines(expected));
    }
}

TEST(LspDocument, PositionsFarPastTheTextClampToIt) {
    LspDocument document;
    SetDocumentText(document, "ab\ncd");
    EXPECT_EQ(DocumentOffset(document, {0, 2147483647}), 2u);
    EXPECT_EQ(DocumentOffset(document, {2147483647, 2147483647}), 5u);
    const LspText text = MakeLspText("ab\ncd");
    EXPECT_EQ(TextColumn(text, {2147483647, 3}), 0u);
    EXPECT_EQ(TextLine(text, 2147483647), "");
    EXPECT_EQ(PositionInText(text, 1, 99).character, 2);
}

}  // namespace
}  // namespace tombolix
