#include "support/reader_corpus.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace tombolix::testing {

namespace {

struct Cursor {
    const std::string& line;
    std::size_t at;
    bool failed;
};

void SkipSpaces(Cursor& cursor) {
    while (cursor.at < cursor.line.size() && cursor.line[cursor.at] == ' ') {
        ++cursor.at;
    }
}

std::string Word(Cursor& cursor) {
    SkipSpaces(cursor);
    const std::size_t start = cursor.at;
    while (cursor.at < cursor.line.size() && cursor.line[cursor.at] != ' ') {
        ++cursor.at;
    }
    return cursor.line.substr(start, cursor.at - start);
}

bool AtQuote(Cursor& cursor) {
    SkipSpaces(cursor);
    return cursor.at < cursor.line.size() && cursor.line[cursor.at] == '"';
}

char Escape(Cursor& cursor) {
    const char c = cursor.at < cursor.line.size() ? cursor.line[cursor.at++] : '\0';
    switch (c) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        case 'f':
            return '\f';
        case '0':
            return '\0';
        case '\\':
        case '"':
            return c;
        case 'x':
            if (cursor.at + 2 <= cursor.line.size()) {
                cursor.at += 2;
                return static_cast<char>(
                    std::stoi(cursor.line.substr(cursor.at - 2, 2), nullptr, 16));
            }
            break;
    }
    cursor.failed = true;
    return '\0';
}

// A quoted piece with an optional repeat count, joined by "+" to further pieces.
std::string Text(Cursor& cursor) {
    std::string text;
    for (;;) {
        if (!AtQuote(cursor)) {
            cursor.failed = true;
            return text;
        }
        ++cursor.at;
        std::string piece;
        while (cursor.at < cursor.line.size() && cursor.line[cursor.at] != '"') {
            const char c = cursor.line[cursor.at++];
            piece += c == '\\' ? Escape(cursor) : c;
        }
        if (cursor.at >= cursor.line.size()) {
            cursor.failed = true;
            return text;
        }
        ++cursor.at;
        std::size_t times = 1;
        if (cursor.at < cursor.line.size() && cursor.line[cursor.at] == '*') {
            ++cursor.at;
            times = std::stoul(Word(cursor));
        }
        for (std::size_t i = 0; i < times; ++i) {
            text += piece;
        }
        SkipSpaces(cursor);
        if (cursor.at >= cursor.line.size() || cursor.line[cursor.at] != '+') {
            return text;
        }
        ++cursor.at;
    }
}

// A string answer, or `absent`.
std::optional<std::string> StringAnswer(Cursor& cursor) {
    if (AtQuote(cursor)) {
        return Text(cursor);
    }
    if (Word(cursor) != "absent") {
        cursor.failed = true;
    }
    return std::nullopt;
}

std::optional<std::int32_t> NumberAnswer(Cursor& cursor) {
    const std::string word = Word(cursor);
    if (word == "absent") {
        return std::nullopt;
    }
    std::size_t used = 0;
    const long long value = word.empty() ? 0 : std::stoll(word, &used);
    if (word.empty() || used != word.size()) {
        cursor.failed = true;
    }
    return static_cast<std::int32_t>(value);
}

CorpusLookup Lookup(Cursor& cursor, bool integer, int line) {
    CorpusLookup lookup{integer, Text(cursor), Text(cursor), {}, {}, false, {}, {}, {}, line};
    if (integer) {
        lookup.number = NumberAnswer(cursor);
    } else {
        lookup.answer = StringAnswer(cursor);
    }
    if (Word(cursor) == "wine") {
        lookup.wineDiffers = true;
        if (integer) {
            lookup.wineNumber = NumberAnswer(cursor);
        } else {
            lookup.wineAnswer = StringAnswer(cursor);
        }
        SkipSpaces(cursor);
        if (cursor.at < cursor.line.size() && cursor.line[cursor.at] == ';') {
            lookup.wineReason = cursor.line.substr(cursor.at + 1);
            cursor.at = cursor.line.size();
        }
        if (lookup.wineReason.empty()) {
            cursor.failed = true;
        }
    }
    return lookup;
}

}  // namespace

std::vector<CorpusCase> ReadCorpus(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::vector<CorpusCase> cases;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        Cursor cursor{line, 0, false};
        const std::string command = Word(cursor);
        if (command.empty() || command[0] == '#') {
            continue;
        }
        if (command == "case") {
            cases.push_back({Word(cursor), {}, {}});
            continue;
        }
        if (cases.empty()) {
            ADD_FAILURE() << path << ":" << number << ": no case started";
            continue;
        }
        if (command == "file") {
            cases.back().file += Text(cursor);
        } else if (command == "string" || command == "int") {
            cases.back().lookups.push_back(Lookup(cursor, command == "int", number));
        } else {
            cursor.failed = true;
        }
        SkipSpaces(cursor);
        if (cursor.failed || cursor.at < cursor.line.size()) {
            ADD_FAILURE() << path << ":" << number << ": cannot read: " << line;
        }
    }
    return cases;
}

}  // namespace tombolix::testing
