// What stands at a line of a document, against the section headers of a small file written out by
// hand: the section a line is in, and the list that a position names.

#include <gtest/gtest.h>

#include <string>

#include "lsp_navigation.h"
#include "lsp_places.h"
#include "lsp_version.h"

namespace tombolix {
namespace {

// Line by line (from 1), with the header line of the section each is in, 0 for the keys before
// the first header.
const struct {
    const char* text;
    int section;
} kLines[] = {
    {"k=v", 0},   {"[CODE]", 2}, {"g=[a] [none]", 2}, {"; [b]", 2},          {"[a]", 5},
    {"Max=1", 5}, {"1=x", 5},    {"[b", 5},           {"b=not a header", 5}, {"[ c ]", 10},
    {"", 10},     {"[a]", 12},   {"Max=2", 12},
};

std::string Text() {
    std::string text;
    for (const auto& line : kLines) {
        text += std::string(line.text) + "\n";
    }
    return text;
}

TEST(LspPlacesTest, FindsTheSectionOfEachLine) {
    const std::shared_ptr<const LspVersion> version = ReadLspVersion(Text());
    for (int line = 1; line <= static_cast<int>(std::size(kLines)); ++line) {
        const Section* section = SectionAt(version->model, line);
        ASSERT_NE(section, nullptr) << "line " << line;
        EXPECT_EQ(section->line, kLines[line - 1].section) << "line " << line;
    }
    // Past the last line, the last section goes on.
    EXPECT_EQ(SectionAt(version->model, 1000)->line, 12);
}

TEST(LspPlacesTest, FindsTheListThatAPositionNames) {
    const std::shared_ptr<const LspVersion> version = ReadLspVersion(Text());
    const struct {
        std::int64_t line;  // from 0, as the protocol counts
        std::int64_t character;
        int header;  // of the section named; -1 for none
    } cases[] = {
        {2, 3, 5},    // the token [a] draws from the first [a]
        {2, 8, -1},   // [none] has no section
        {2, 0, -1},   // the code's name
        {4, 0, 5},    // a header, anywhere in its line
        {4, 2, 5},    //
        {1, 0, 2},    // [CODE]'s header
        {9, 3, 10},   // a name with blanks around it
        {11, 1, 12},  // a second section of a name, at its own header
        {3, 3, -1},   // a comment
        {7, 1, -1},   // a line that opens with "[" but has no "]"
        {0, 0, -1},   // a key before the first header
        {12, 0, -1},  // a key
    };
    for (const auto& c : cases) {
        const Section* list = ListAt(*version, {c.line, c.character});
        EXPECT_EQ(list == nullptr ? -1 : list->line, c.header)
            << "line " << c.line << ", character " << c.character;
    }
}

}  // namespace
}  // namespace tombolix
