#include <algorithm>
#include <charconv>
#include <cstdint>

#include "lsp_features.h"
#include "lsp_params.h"
#include "lsp_places.h"
#include "pickup/pickup_file.h"
#include "pickup/template_expansion.h"
#include "pickup_check.h"
#include "profile/profile_reader.h"
#include "tombolix.h"

namespace tombolix {

namespace {

using json = nlohmann::json;

// What the editor is told to colour, each by the protocol's name of a type of token that comes
// nearest, as the legend lists them: a code is asked for as a function is called, an entry key is
// a key of its list, a token reads a list as a variable is read. A token that names no list gets
// a type of its own, which themes leave plain, so that it stands out among those that do.
enum class SemanticType { Code, EntryKey, ListToken, MissingListToken };

constexpr const char* SEMANTIC_TYPE_NAMES[] = {"function", "property", "variable",
                                               "unresolvedReference"};

// The tokens as the protocol encodes them: five numbers a token, its line and start each counted
// from the token before it, and its start and length in UTF-16 code units. A document may hold
// two million tokens, so the numbers are written as text as they come.
class TokenData {
public:
    explicit TokenData(const LspText& document) : document_(document) {}

    // A token of `length` bytes from byte `column` (from 1) of line `line` (from 1), after those
    // added before it.
    void Add(int line, int column, std::size_t length, SemanticType type) {
        const std::int64_t at = line - 1;
        if (count_ == 0 || at != line_) {
            content_ = TextLine(document_, at);
            byte_ = 0;
            units_ = 0;
        }
        const std::size_t start = std::min(static_cast<std::size_t>(column - 1), content_.size());
        const std::size_t end = std::min(start + length, content_.size());
        if (end == start || start < byte_ || (count_ > 0 && at == line_ && start == byte_)) {
            return;
        }
        const std::int64_t units = units_ + Utf16Length(content_.substr(byte_, start - byte_));
        Number(count_ == 0 ? at : at - line_);
        Number(units - units_);
        Number(Utf16Length(content_.substr(start, end - start)));
        Number(static_cast<std::int64_t>(type));
        Number(0);
        ++count_;
        line_ = at;
        byte_ = start;
        units_ = units;
    }

    std::string Take() {
        text_ += "]}";
        return std::move(text_);
    }

private:
    void Number(std::int64_t number) {
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
        if (text_.back() != '[') {
            text_ += ',';
        }
        text_.append(digits, end);
    }

    const LspText& document_;
    std::string text_ = R"({"data":[)";
    std::size_t count_ = 0;
    std::int64_t line_ = 0;  // of the last token, from 0
    std::string_view content_;
    std::size_t byte_ = 0;    // where the last token starts in its line
    std::int64_t units_ = 0;  // the same in UTF-16 code units
};

// Whether `key` of `list` is what a draw from it takes for the number its name writes: the key
// that a draw of entry n asks for, when the first of that name answers.
bool IsEntryKey(const Section& list, const Key& key, std::int64_t reach) {
    const std::string_view name = KeyName(key).kept;
    const std::optional<std::int64_t> number = EntryNumber(name);
    return number && *number <= reach && FindKey(list, name) == &key;
}

// The tokens of lines `first` to `last` (from 1).
std::string SemanticTokens(const LspVersion& version, std::int64_t first, std::int64_t last) {
    const PickupModel& model = version.model;
    TokenData data(version.text);
    const Section* code = FindSection(model, TEMPLATE_SECTION);
    for (const Section& section : model.sections) {
        if (section.keys.empty() || section.keys[section.keys.size() - 1].line < first) {
            continue;
        }
        if (section.keys[0].line > last) {
            break;
        }
        // Only a list has entries, besides its "Max", and only the first section of a name is read.
        const Key* max =
            &section != code && section.keys.size() > 1 ? FindKey(section, LIST_SIZE_KEY) : nullptr;
        const std::int32_t count = max != nullptr && section.line > 0 &&
                                           FindSection(model, SectionName(section).kept) == &section
                                       ? ProfileIntOfValue(KeyValue(*max)).value_or(0)
                                       : 0;
        const std::int64_t reach = count == 0 ? 0 : HighestDraw(count);
        for (const Key& key : section.keys) {
            if (key.line < first) {
                continue;
            }
            if (key.line > last) {
                break;
            }
            const ProfileText name = KeyName(key);
            if (&section == code && FindKey(section, name.kept) == &key) {
                data.Add(key.line, NameColumn(name), name.kept.size(), SemanticType::Code);
                for (const TokenPlace& token : TokensOnLine(version.tokens, key.line)) {
                    data.Add(token.line, token.column, token.length,
                             token.list != nullptr ? SemanticType::ListToken
                                                   : SemanticType::MissingListToken);
                }
            } else if (reach > 0 && IsEntryKey(section, key, reach)) {
                data.Add(key.line, NameColumn(name), name.kept.size(), SemanticType::EntryKey);
            }
        }
    }
    return data.Take();
}

}  // namespace

json SemanticTokensLegend() {
    return {{"tokenTypes", SEMANTIC_TYPE_NAMES}, {"tokenModifiers", json::array()}};
}

LspAnswer AnswerSemanticTokens(const LspRequest& request) {
    return LspAnswer::Text(SemanticTokens(request.version, 1, LineCount(request.version.text)));
}

LspAnswer AnswerSemanticTokensInRange(const LspRequest& request) {
    const json& range = ObjectMember(request.params, "range");
    std::int64_t first = PositionMember(range, "start").line + 1;
    std::int64_t last = PositionMember(range, "end").line + 1;
    if (last < first) {
        std::swap(first, last);
    }
    return LspAnswer::Text(SemanticTokens(request.version, first, last));
}

}  // namespace tombolix
